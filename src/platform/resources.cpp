/*
 * Finds the data folder and reads text files under it into records of name, path and content. The
 * root is chosen once, at construction: the environment variable first, then a folder found from
 * the executable's place, then the built-in path. Files that cannot be read are logged and left
 * out.
 */
#include "platform/resources.h"

#include <unistd.h>
#include <algorithm>
#include <cstdlib>

#include "platform/files.h"
#include "platform/log.h"

namespace tv {

Resources::Resources() : root_(defaultRoot()) {}

std::filesystem::path Resources::defaultRoot() {
    namespace fs = std::filesystem;
    // An empty variable counts as unset; a set one is taken without checking that the folder
    // exists.
    if (const char* env = std::getenv("TARVOCK_DATA_DIR"); env && *env) return env;
    std::error_code ec;
    // Where /proc is absent this sets ec, and the built-in path is used.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        if (auto root = rootFor(exe)) return *root;
    return TARVOCK_SOURCE_DATA_DIR;
}

std::optional<std::filesystem::path> Resources::rootFor(const std::filesystem::path& exe) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path bin = exe.parent_path();
    // Installed first: a build tree's data is never beside an installed program.
    if (const fs::path shared = bin.parent_path() / "share" / "tarvock";
        fs::is_directory(shared / "Data", ec))
        return shared;
    // Climbs from the program's folder: for /w/build/game it tries /w/build/data/Data, then
    // /w/data/Data, and stops before the file system's root. The result is the folder that holds
    // Data.
    for (fs::path p = bin; !p.empty() && p != p.root_path(); p = p.parent_path())
        if (fs::is_directory(p / "data" / "Data", ec)) return p / "data";
    return std::nullopt;
}

std::vector<TextAsset> Resources::LoadAll(std::string_view folder, std::size_t maxBytes) const {
    namespace fs = std::filesystem;
    std::vector<TextAsset> out;
    fs::path dir = root_ / fs::path(folder);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        Log::warning("resources: no folder " + dir.string());
        return out;
    }
    std::vector<fs::path> paths;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (!e.is_directory(ec)) paths.push_back(e.path());  // the read refuses FIFOs and devices
    // Directory iteration has no set order; sorting gives the same asset order on each run.
    std::sort(paths.begin(), paths.end());
    for (auto& p : paths) {
        std::string err;
        auto t = files::readText(p, &err, maxBytes);
        if (!t) {
            Log::warning("resources: skipped " + p.string() + ": " + err);
            continue;
        }
        out.push_back({p.stem().string(), p, std::move(*t)});
    }
    return out;
}

std::optional<TextAsset> Resources::Load(std::string_view relPath, std::size_t maxBytes) const {
    std::filesystem::path p = root_ / std::filesystem::path(relPath);
    std::string err;
    auto t = files::readText(p, &err, maxBytes);
    if (!t) {
        Log::warning("resources: cannot read " + p.string() + ": " + err);
        return std::nullopt;
    }
    return TextAsset{p.stem().string(), p, std::move(*t)};
}

}  // namespace tv
