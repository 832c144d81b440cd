#pragma once
// The base folders a page may name (the documents folder, the program's folder), and where they
// are on this machine.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/services/services.hpp"

namespace veltrano::platform::services {

// The base folders a page may name: Document 6, Resource 11.
enum class BaseDir : int { Document = 6, Resource = 11 };
struct Folders {
    std::filesystem::path exe_dir;
    std::filesystem::path documents_dir;
};
Folders resolve_folders(const ServiceContext& context);
// The folder of a base-folder number; absent for numbers this platform does not know.
std::optional<std::string> base_folder(const Folders& folders, std::int64_t number);

// The folder of the running executable; it holds the engines and resources/.
std::filesystem::path executable_dir();
// The user's documents folder (XDG), or $HOME/Documents.
std::filesystem::path user_documents_dir();

}  // namespace veltrano::platform::services
