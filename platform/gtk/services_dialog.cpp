// Native dialogs for the pages ("plugin:dialog|..."): open and save a file (GTK file choosers
// with file-type filters and a start folder) and message boxes. All of them are asynchronous:
// the call is answered when the user has chosen.

#include <filesystem>

#include "platform/gtk/services_gtk.hpp"
#include "platform/services/command_service.hpp"
#include "platform/services/lexical_paths.hpp"
#include "platform/services/utf8_repair.hpp"

namespace veltrano::platform::gtk {

using services::ArgError;
using services::CommandService;
using services::Json;
using services::json_string;
namespace paths = services::paths;

namespace {

// Turns a page's dialog call into a GTK dialog and answers it from the dialog's response handler,
// so the main loop keeps running meanwhile. The file commands go through file_dialog, which checks
// the options, stores what the answer will need in a FileJob and hands that to on_file_response.
// That handler reads the chooser and answers with a path, a list of paths or null; before a save
// over an existing file it asks through message_box, which also serves the plain message commands.
// Options are checked before the Respond moves into a job or callback, because a refusal leaves as
// a thrown ArgError.
struct Filter {
    std::string name;
    std::vector<std::string> extensions;
    GtkFileFilter* native = nullptr;  // owned by the chooser
};

// "*.vtproj", with the glob's own characters taken literally. The letters' case counts, as it
// does where the pages decide what a project file is.
std::string extension_pattern(const std::string& ext) {
    // Each glob character is wrapped in a bracket set of its own, which matches just that
    // character: "a?b" becomes "*.a[?]b".
    std::string p = "*.";
    for (char c : ext) {
        if (c == '[' || c == ']' || c == '?' || c == '*') {
            p += '[';
            p += c;
            p += ']';
        } else {
            p += c;
        }
    }
    return p;
}

// Gives an empty list when the key is absent or null; any other malformed shape throws ArgError,
// so no half-read list reaches the chooser.
std::vector<Filter> read_filters(const Json& options) {
    std::vector<Filter> out;
    const auto it = options.find("filters");
    if (it == options.end() || it->is_null()) return out;
    if (!it->is_array()) throw ArgError("invalid type for key filters: expected a list");
    for (const Json& f : *it) {
        if (!f.is_object()) throw ArgError("invalid filter: expected {name, extensions}");
        Filter filter;
        // The name is optional; new_file_filter turns an empty one into an unnamed filter.
        filter.name = services::opt_string(f, "name").value_or("");
        const auto ex = f.find("extensions");
        if (ex == f.end() || !ex->is_array()) throw ArgError("invalid filter: expected a list of extensions");
        for (const Json& e : *ex) {
            if (!e.is_string()) throw ArgError("invalid filter: extensions must be texts");
            std::string s = e.get<std::string>();
            // One leading dot is dropped because extension_pattern adds its own: ".vtproj" and
            // "vtproj" both end as "*.vtproj". A lone "." becomes empty and is left out below.
            if (!s.empty() && s.front() == '.') s.erase(0, 1);
            if (!s.empty()) filter.extensions.push_back(std::move(s));
        }
        out.push_back(std::move(filter));
    }
    return out;
}

// Returns a reference into args, or to one shared empty object when there are no options, so the
// result must not be used after args is gone. The static object is what makes returning a
// reference possible in the empty case.
const Json& options_of(const Json& args) {
    static const Json empty = Json::object();
    const auto it = args.find("options");
    if (it == args.end() || it->is_null()) return empty;
    if (!it->is_object()) throw ArgError("invalid type for key options: expected an object");
    return *it;
}

// Throws when there is no shell, but gives null when the calling window is not found; the dialog
// is then shown without a parent.
GtkWindow* parent_of(AppHandle& app, const ServiceCall& call) {
    GtkShell* shell = GtkShell::of(app);
    if (!shell) throw ArgError("no window system in this run");
    const auto h = shell->find_window(call.window_label);
    return h ? h->window : nullptr;
}

// Shows a message box; `done` gets the button the user pressed (GTK response id). With
// `copyable` its text can be selected and copied (it may name an address or a path to pass on);
// the dialog still gives its first button the keyboard, passing over the text.
void message_box(GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons, const std::string& title,
                 const std::string& message, std::function<void(int)> done, bool copyable = false) {
    // The message goes in as an argument of "%s", so a percent sign in a page's text is printed
    // and not read as a format. Destruction with the parent leads to the closure's clean-up
    // function below, which then gives the answer.
    GtkWidget* box = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            type, buttons, "%s", message.c_str());
    if (!title.empty()) gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    if (copyable) {
        // The returned list belongs to us and its widgets to the container, so only the list is
        // freed.
        GList* texts = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))));
        for (GList* t = texts; t; t = t->next)
            if (GTK_IS_LABEL(t->data)) gtk_label_set_selectable(GTK_LABEL(t->data), TRUE);
        g_list_free(texts);
    }
    // A GTK signal carries one plain pointer, so the callback lives on the heap. The signal's
    // closure owns it from here and deletes it when the handler goes away with the box.
    auto* job = new std::function<void(int)>(std::move(done));
    g_signal_connect_data(
        box, "response",
        G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
            auto* fn = static_cast<std::function<void(int)>*>(data);
            // An empty function means that the answer has already been given; a second response
            // then only reaches the destroy.
            if (*fn) {
                // The callback is moved out and the stored one set to null before it runs, so the
                // clean-up function, which gtk_widget_destroy triggers, finds nothing left to
                // call. Without that the page's call would be answered twice.
                auto f = std::move(*fn);
                *fn = nullptr;
                f(response);
            }
            gtk_widget_destroy(GTK_WIDGET(d));
        }),
        job, +[](gpointer data, GClosure*) {
            // Destroyed without an answer (its window went): the call still gets one.
            auto* fn = static_cast<std::function<void(int)>*>(data);
            // Still filled only if no response came. The callers see a closed box: "ask" answers
            // false and "message" answers null.
            if (*fn) (*fn)(GTK_RESPONSE_DELETE_EVENT);
            delete fn;
        },
        GConnectFlags(0));
    gtk_widget_show(box);
}

// An unknown kind counts as "info" and is not refused.
GtkMessageType message_type(const Json& options) {
    const std::string kind = services::opt_string(options, "kind").value_or("info");
    if (kind == "warning") return GTK_MESSAGE_WARNING;
    if (kind == "error") return GTK_MESSAGE_ERROR;
    return GTK_MESSAGE_INFO;
}

// Carries a file call from file_dialog to on_file_response. A unique_ptr holds it until the signal
// is connected, then the response handler takes it over and frees it.
struct FileJob {
    Respond respond;
    bool save = false;
    bool multiple = false;
    std::string title;
    std::vector<Filter> filters;
    // Cleared by GTK if the window goes away while the dialog is open (a weak pointer).
    GtkWindow* parent = nullptr;

    FileJob() = default;
    // GTK keeps the address of the parent member to clear it later; a copy would hold a pointer
    // that nobody clears, so copying is ruled out.
    FileJob(const FileJob&) = delete;
    FileJob& operator=(const FileJob&) = delete;
    void watch_parent(GtkWindow* window) {
        parent = window;
        if (parent) g_object_add_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&parent));
    }
    ~FileJob() {
        // Unregisters the address before this memory goes, or GTK would later write null into
        // freed memory. If parent is already null, the window is gone and its registration with
        // it.
        if (parent) g_object_remove_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&parent));
    }
};

// Takes over a string that GTK allocated and frees it; null, which the chooser gives when nothing
// is chosen, becomes an empty string.
std::string take_filename(gchar* name) {
    std::string out = name ? name : "";
    g_free(name);
    return out;
}

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // From here the job is freed on every return path. It must live until the end, because the
    // save branch still uses its filters, title and parent.
    std::unique_ptr<FileJob> job(static_cast<FileJob*>(data));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    Respond respond = std::move(job->respond);
    // Cancel and closing the dialog both answer null, which tells the page that nothing was
    // chosen.
    if (response != GTK_RESPONSE_ACCEPT) {
        g_object_unref(dialog);
        return respond(Reply::null());
    }
    if (!job->save) {
        if (job->multiple) {
            Json out = Json::array();
            GSList* files = gtk_file_chooser_get_filenames(chooser);
            // File names on Linux are plain bytes, while JSON text must be UTF-8, so each name is
            // repaired before it goes into the list.
            for (GSList* f = files; f; f = f->next) out.push_back(services::utf8_lossy(static_cast<char*>(f->data)));
            g_slist_free_full(files, g_free);
            g_object_unref(dialog);
            return respond(Reply::json(out.dump()));
        }
        const std::string path = take_filename(gtk_file_chooser_get_filename(chooser));
        g_object_unref(dialog);
        return respond(path.empty() ? Reply::null() : Reply::json(json_string(path)));
    }

    std::string chosen = take_filename(gtk_file_chooser_get_filename(chooser));
    // The user typed a name without an extension: give it the chosen filter's.
    const GtkFileFilter* picked = gtk_file_chooser_get_filter(chooser);
    // The first filter stands in when the picked one matches none of ours. With no filters at all
    // this stays null and the name is kept as typed.
    const Filter* filter = job->filters.empty() ? nullptr : &job->filters.front();
    for (const Filter& f : job->filters)
        if (f.native == picked) filter = &f;
    // The filters belong to the chooser, so their native pointers are compared before this
    // release. The filter found points into the job and stays usable.
    g_object_unref(dialog);
    if (chosen.empty()) return respond(Reply::null());
    const std::string final_path =
        filter && !filter->extensions.empty() ? paths::with_extension(chosen, filter->extensions.front()) : chosen;
    std::error_code ec;
    // The error_code form reports a failed check as false and does not throw, which matters inside
    // a callback called from C.
    if (std::filesystem::exists(final_path, ec)) {
        // Asked here rather than by the chooser, which would ask about the name as typed.
        const std::string name = paths::basename(final_path).value_or(final_path);
        // The parent may have become null while the chooser was open; the box then has no parent.
        // The lambda holds its own copies of respond and the path, since the job is freed on
        // return.
        message_box(job->parent, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, job->title,
                    "A file named \"" + name + "\" already exists. Do you want to replace it?",
                    [respond, final_path](int r) {
                        // Saying no, or closing the box, ends the call with null just as
                        // cancelling the chooser does; the chooser is not shown again.
                        respond(r == GTK_RESPONSE_OK ? Reply::json(json_string(final_path)) : Reply::null());
                    });
        return;
    }
    respond(Reply::json(json_string(final_path)));
}

// Everything that can throw ArgError comes before respond is moved into the job near the end, so
// on a refusal the caller still holds the means to answer. The job is freed by its unique_ptr in
// that case.
void file_dialog(AppHandle& app, const ServiceCall& call, const Json& args, Respond& respond, bool save) {
    const Json& options = options_of(args);
    const auto start = services::opt_path(options, "defaultPath");
    GtkWindow* parent = parent_of(app, call);
    auto job = std::make_unique<FileJob>();
    job->save = save;
    job->watch_parent(parent);
    job->filters = read_filters(options);
    // Both "multiple" and "directory" count only for opening; a save call ignores them.
    job->multiple = !save && services::opt_bool(options, "multiple", false);
    const bool directory = !save && services::opt_bool(options, "directory", false);
    const std::string title = services::opt_string(options, "title").value_or(save ? "Save File" : "Open File");

    const GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
    job->title = title;
    GtkFileChooserNative* native = gtk_file_chooser_native_new(title.c_str(), parent, action, save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // The file written may differ from the name typed, so the question is asked once that is known.
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    if (job->multiple) gtk_file_chooser_set_select_multiple(chooser, TRUE);
    // Taken by reference so that each native pointer is stored in the job, where on_file_response
    // looks up the picked filter. Adding the filter gives its ownership to the chooser.
    for (Filter& f : job->filters) {
        f.native = new_file_filter(f.name, f.extensions);
        gtk_file_chooser_add_filter(chooser, f.native);
    }
    if (start && !start->empty()) {
        std::error_code ec;
        if (std::filesystem::is_directory(*start, ec)) {
            // An existing folder is opened as it is, and no file name is proposed.
            gtk_file_chooser_set_current_folder(chooser, start->c_str());
        } else if (start->back() == '/') {
            // A folder that is not there (a fresh account without its Documents folder): the home
            // folder instead, and no name; its last part is no file name to propose.
            gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
        } else {
            // The path names a file, which may not exist yet. Saving with "/data/plans/a.vtproj"
            // starts in "/data/plans", if that folder exists, with "a.vtproj" proposed.
            const auto dir = paths::dirname(*start);
            const auto name = paths::basename(*start);
            if (dir && std::filesystem::is_directory(*dir, ec)) gtk_file_chooser_set_current_folder(chooser, dir->c_str());
            // A proposed name belongs to save mode only. Opening selects the file instead, and
            // only when it is there.
            if (name && save) gtk_file_chooser_set_current_name(chooser, name->c_str());
            else if (!save && std::filesystem::exists(*start, ec)) gtk_file_chooser_set_filename(chooser, start->c_str());
        }
    }
    job->respond = std::move(respond);
    // Ownership passes to on_file_response, so the job must not be touched after this line.
    g_signal_connect(native, "response", G_CALLBACK(on_file_response), job.release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace

GtkFileFilter* new_file_filter(const std::string& name, const std::vector<std::string>& extensions) {
    GtkFileFilter* ff = gtk_file_filter_new();
    // A lone "*" bypasses extension_pattern, which would turn it into "*.[*]" and so match only
    // names ending in a literal star.
    for (const auto& e : extensions) gtk_file_filter_add_pattern(ff, e == "*" ? "*" : extension_pattern(e).c_str());
    gtk_file_filter_set_name(ff, name.empty() ? nullptr : name.c_str());
    return ff;
}

namespace {

// Registers the dialog commands; the work is done by the functions above, when a page calls.
class DialogService : public CommandService {
public:
    DialogService() : CommandService("dialog") {
        on("open", [](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) { file_dialog(app, c, a, r, false); });
        on("save", [](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) { file_dialog(app, c, a, r, true); });
        on("message", [](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
            const std::string text = services::arg_string(a, "message");
            const Json& o = options_of(a);
            GtkWindow* parent = parent_of(app, c);  // may refuse: before the answer moves into the box
            const std::string title = services::opt_string(o, "title").value_or("");
            message_box(
                parent, message_type(o), GTK_BUTTONS_OK, title, text, [r = std::move(r)](int) { r(Reply::null()); }, true);
        });
        // Builds the handler for a yes-or-no box. Both values are captured by copy because the
        // handler runs long after this call has returned. Any response other than `yes` gives
        // false, so closing an "ask" box answers false like No.
        auto question = [](GtkButtonsType buttons, int yes) {
            return [buttons, yes](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
                const std::string text = services::arg_string(a, "message");
                const Json& o = options_of(a);
                GtkWindow* parent = parent_of(app, c);
                // Without a kind the box shows the question icon; message_type alone would have
                // made it an info box.
                const GtkMessageType type = o.contains("kind") ? message_type(o) : GTK_MESSAGE_QUESTION;
                const std::string title = services::opt_string(o, "title").value_or("");
                message_box(parent, type, buttons, title, text,
                            [r = std::move(r), yes](int response) { r(Reply::json(response == yes ? "true" : "false")); });
            };
        };
        on("ask", question(GTK_BUTTONS_YES_NO, GTK_RESPONSE_YES));
        on("confirm", question(GTK_BUTTONS_OK_CANCEL, GTK_RESPONSE_OK));
    }
};

}  // namespace

std::unique_ptr<Service> make_dialog_service() { return std::make_unique<DialogService>(); }

}  // namespace veltrano::platform::gtk
