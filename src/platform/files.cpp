#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tv::files {
namespace {
WriteFault g_fault;

std::string sysErr() { return std::strerror(errno); }
}  // namespace

void setWriteFault(WriteFault fault) { g_fault = std::move(fault); }

std::optional<Bytes> readAll(const std::filesystem::path& path, std::string* err,
                             std::size_t maxBytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (err) *err = sysErr();
        return std::nullopt;
    }
    Bytes out;
    std::uint8_t buf[65536];
    for (;;) {
        std::size_t n = std::fread(buf, 1, sizeof buf, f);
        if (n == 0) break;
        if (out.size() + n > maxBytes) {
            std::fclose(f);
            if (err) *err = "file larger than " + std::to_string(maxBytes) + " bytes";
            return std::nullopt;
        }
        out.insert(out.end(), buf, buf + n);
    }
    bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) {
        if (err) *err = "read error";
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> readText(const std::filesystem::path& path, std::string* err,
                                    std::size_t maxBytes) {
    auto b = readAll(path, err, maxBytes);
    if (!b) return std::nullopt;
    return std::string(b->begin(), b->end());
}

bool writeAtomic(const std::filesystem::path& path, const void* data, std::size_t size,
                 std::string* err) {
    if (g_fault) {
        std::string why = g_fault(path);
        if (!why.empty()) {
            if (err) *err = why;
            return false;
        }
    }
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    // One fixed name: a write cut short by a crash leaves a stale temporary that the next
    // write simply replaces.
    std::string tmp = path.string() + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (err) *err = sysErr();
        return false;
    }
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t left = size;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (err) *err = sysErr();
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        if (err) *err = sysErr();
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    }
    ::close(fd);
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        if (err) *err = sysErr();
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

std::optional<std::filesystem::path> setAside(const std::filesystem::path& path) {
    std::filesystem::path bad = path;
    bad += ".bad";
    std::error_code ec;
    std::filesystem::rename(path, bad, ec);
    if (ec) return std::nullopt;
    return bad;
}

}  // namespace tv::files
