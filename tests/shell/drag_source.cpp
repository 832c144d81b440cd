// A drag source for the end-to-end journeys: what another program offers when a person drags
// from it. A window titled "Drag source", all of it a place to start a drag from. Each line read
// on standard input sets what the next drags offer:
//   <target>[,<target>...]<TAB><text>
// (targets such as text/uri-list, _NETSCAPE_URL, text/plain; the text is the address or words).
// It writes one line on standard output for each step a journey waits on:
//   offering <targets>    the line was taken
//   asked <target>        the drop asked for the data as that target
//   ended dropped|refused the drag ended, the drop taken or not
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Offer {
    std::vector<std::string> targets;
    std::string text;
};

Offer offer;
GtkWidget* area = nullptr;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void set_offer(const std::string& line) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) {
        say("bad line");
        return;
    }
    offer = {};
    offer.text = line.substr(tab + 1);
    const std::string targets = line.substr(0, tab);
    for (std::size_t at = 0; at <= targets.size();) {
        const auto comma = targets.find(',', at);
        const auto end = comma == std::string::npos ? targets.size() : comma;
        if (end > at) offer.targets.push_back(targets.substr(at, end - at));
        at = end + 1;
    }
    std::vector<GtkTargetEntry> entries;
    for (std::size_t i = 0; i < offer.targets.size(); ++i)
        entries.push_back({const_cast<char*>(offer.targets[i].c_str()), 0, static_cast<guint>(i)});
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, entries.data(), static_cast<gint>(entries.size()),
                        static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    say("offering " + targets);
}

gboolean on_stdin(GIOChannel* channel, GIOCondition, gpointer) {
    gchar* line = nullptr;
    gsize length = 0, end = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &line, &length, &end, nullptr);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    if (line) set_offer(std::string(line, end));
    g_free(line);
    return G_SOURCE_CONTINUE;
}

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint, gpointer) {
    if (info >= offer.targets.size()) return;
    const std::string& target = offer.targets[info];
    say("asked " + target);
    std::string text = offer.text;
    if (target == "text/uri-list") text += "\r\n";
    if (target == "text/plain" || target == "UTF8_STRING" || target == "STRING" || target == "TEXT") {
        gtk_selection_data_set_text(data, text.c_str(), static_cast<gint>(text.size()));
        return;
    }
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(text.data()), static_cast<gint>(text.size()));
}

bool failed = false;

gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer) {
    failed = true;
    return TRUE;  // no animation of the icon flying back
}

void on_begin(GtkWidget*, GdkDragContext*, gpointer) { failed = false; }

void on_end(GtkWidget*, GdkDragContext*, gpointer) { say(failed ? "ended refused" : "ended dropped"); }

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 160, 100);
    // Never behind the windows it drags onto.
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_container_add(GTK_CONTAINER(area), gtk_label_new("drag from here"));
    g_signal_connect(area, "drag-data-get", G_CALLBACK(on_data_get), nullptr);
    g_signal_connect(area, "drag-begin", G_CALLBACK(on_begin), nullptr);
    g_signal_connect(area, "drag-failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(area, "drag-end", G_CALLBACK(on_end), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GIOChannel* in = g_io_channel_unix_new(0);
    g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_stdin, nullptr);
    gtk_widget_show_all(window);
    say("ready");
    gtk_main();
    return 0;
}
