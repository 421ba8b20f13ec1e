#pragma once
// Data assets read at run time, by folder path under data/.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

struct TextAsset {
    std::string name;  // file name without extension
    std::filesystem::path path;
    std::string text;
};

class Resources {
  public:
    Resources();
    explicit Resources(std::filesystem::path root) : root_(std::move(root)) {}
    const std::filesystem::path& root() const { return root_; }
    void setRoot(std::filesystem::path r) { root_ = std::move(r); }

    // Every file of a folder (not recursive), in name order; files over maxBytes are skipped
    // with a log line.
    std::vector<TextAsset> LoadAll(std::string_view folder, std::size_t maxBytes = 1u << 20) const;
    std::optional<TextAsset> Load(std::string_view relPath, std::size_t maxBytes = 1u << 20) const;

    // The data folder: $TARVOCK_DATA_DIR, else the one found from the program (rootFor), else
    // the source tree's.
    static std::filesystem::path defaultRoot();
    // For a program at `exe`: an installed one's PREFIX/share/tarvock (the program in
    // PREFIX/bin), else the nearest data/ above it that holds Data/ (a build tree).
    static std::optional<std::filesystem::path> rootFor(const std::filesystem::path& exe);

  private:
    std::filesystem::path root_;
};

}  // namespace tv
