#pragma once
// File access for the pages ("plugin:fs|..."): whole text files, folders, existence, removal,
// the claim on a project file and the locks on run folders.

#include <map>
#include <string>

#include "config/permissions.hpp"
#include "platform/services/command_service.hpp"
#include "platform/services/file_read.hpp"
#include "platform/services/folders.hpp"
#include "platform/services/project_claim.hpp"
#include "platform/services/run_locks.hpp"

namespace veltrano::platform::services {

class FsService : public CommandService {
public:
    explicit FsService(const ServiceContext& context);
    ~FsService() override;

    // The page of that window is gone: its claims are released, as its end of the program would.
    void page_lost(std::string_view window_label) override;

private:
    // The locks on the run folders this program writes (run_locks.cpp).
    void add_run_lock_commands();
    RunLocks run_locks_;
    // The claims on the project files this program has open (project_claim.cpp).
    void add_claim_commands();
    ProjectClaims claims_;

    static const Json& options(const Json& args);
    std::string resolve(const Json& args) const;
    std::string checked_path(AppHandle& app, const ServiceCall& call, const Json& args);
    bool in_scope(AppHandle& app, const ServiceCall& call, const std::string& path);
    const config::GlobPattern& pattern(const std::string& text) const;
    static ReadRange read_range(const Json& args);
    static std::string contents(const Json& args);

    Folders folders_;
    mutable std::map<std::string, config::GlobPattern> patterns_;  // scope patterns, compiled once
};

}  // namespace veltrano::platform::services
