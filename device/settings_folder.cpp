/*
 * Keeps one folder path between runs as a line of text in the user's configuration directory;
 * writing ends it with a newline that reading strips, and both sides give up quietly when there is
 * no such directory.
 */
#include "device/settings_folder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "serial/os_files.h"
#include "serial/os_port.h"

namespace device {
namespace {

namespace fs = std::filesystem;

constexpr char FOLDER_FILE[] = "settings-folder";
// A path, not a document: anything longer is no file of ours.
constexpr std::size_t MAX_FOLDER_FILE_BYTES = 4096;

std::string folderFile() {
    const std::string config = serial::os::userConfigDirectory();
    return config.empty() ? std::string() : (fs::path(config) / FOLDER_FILE).string();
}

}  // namespace

std::string rememberedSettingsFolder() {
    const std::string file = folderFile();
    if (file.empty())
        return {};
    std::ifstream in(file, std::ios::binary);
    // A file that is missing or cannot be opened reads as an empty string, which ends below as
    // nothing remembered.
    std::string folder(std::istreambuf_iterator<char>(in), {});
    if (folder.size() > MAX_FOLDER_FILE_BYTES)
        return {};
    while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
    return !folder.empty() && serial::os::isDirectory(folder) ? folder : std::string();
}

bool rememberSettingsFolder(const std::string& folder) {
    const std::string file = folderFile();
    if (file.empty() || folder.empty())
        return false;
    std::error_code ec;
    // The call returns false for a folder that already exists, so success is judged by `ec` alone.
    fs::create_directories(fs::path(file).parent_path(), ec);
    std::string reason;
    return !ec && serial::os::replaceFileWhole(file, folder + "\n", reason);
}

}  // namespace device
