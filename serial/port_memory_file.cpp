#include "serial/port_memory_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace serial {
namespace {

namespace fs = std::filesystem;

// Far above any real file (40 short lines): a larger one is no file of ours.
constexpr std::uintmax_t MAX_FILE_BYTES = 64 * 1024;

}  // namespace

MemoryLoad loadPortMemory(const std::string& file, PortMemory& memory) {
    memory = PortMemory{};
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found)
        return MemoryLoad::Missing;
    bool parsed = false;
    if (!ec && fs::is_regular_file(status) && fs::file_size(file, ec) <= MAX_FILE_BYTES && !ec) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        parsed = in.good() || in.eof() ? parsePortMemory(text.str(), memory) : false;
    }
    if (parsed)
        return MemoryLoad::Read;
    memory = PortMemory{};
    fs::rename(file, file + ".bad", ec);
    return MemoryLoad::SetAside;
}

bool savePortMemory(const std::string& file, const PortMemory& memory) {
    std::error_code ec;
    const fs::path path(file);
    fs::create_directories(path.parent_path(), ec);
    // Named apart per writer: two programs saving at once each rename a whole file of their own.
    const std::string temporary = file + ".new" + std::to_string(std::random_device{}());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << formatPortMemory(memory);
        if (!out.flush()) {
            out.close();
            fs::remove(temporary, ec);
            return false;
        }
    }
    fs::rename(temporary, file, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace serial
