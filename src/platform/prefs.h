#pragma once
// Persistent key-value store of integers and strings. Absent keys read 0 / "".
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace tv {

class Preferences {
  public:
    Preferences() = default;  // in memory only until open()
    // Loads path; a missing file is a first launch, a damaged one is set aside as *.bad, and
    // one that exists but cannot be read is left alone: defaults in memory, and Save writes
    // only once the file reads again (its values under this launch's changes).
    void open(const std::filesystem::path& path);
    const std::filesystem::path& path() const { return path_; }

    int GetInt(std::string_view key, int def = 0) const;
    void SetInt(std::string_view key, int value);
    std::string GetString(std::string_view key, std::string_view def = {}) const;
    void SetString(std::string_view key, std::string value);
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Writes pending changes (atomically). On failure the values stay in memory, the
    // failure is logged once, and the next Save retries. Returns true when on disk.
    bool Save();
    bool dirty() const { return dirty_; }

    // Text form, one entry a line; parse is strict and bounded (outside input).
    std::string serialize() const;
    // Returns false (and leaves *this untouched) when the text is not a valid store.
    bool parse(std::string_view text, std::string* reason);

  private:
    std::filesystem::path path_;
    std::map<std::string, int, std::less<>> ints_;
    std::map<std::string, std::string, std::less<>> strings_;
    bool dirty_ = false;
    bool lastSaveFailed_ = false;
    bool unreadable_ = false;
    bool takeInStoredFile();
};

}  // namespace tv
