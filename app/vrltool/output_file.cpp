// The files vrltool writes: an existing one is replaced only when asked, and only if the user could write it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/vrltool/commands.h"

namespace vrl {

namespace {

std::string allowedReplace;  // the file whose replacement was allowed

// The file a save of path writes: a symbolic link's target (the link stays).
std::string savedPath(const char* path) {
    struct stat link {};
    if (::lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(path, nullptr)) {
            std::string target = real;
            std::free(real);
            return target;
        }
    }
    return path;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool sameFile(const struct stat& a, const char* other) {
    struct stat b {};
    return other != nullptr && ::stat(other, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// On a terminal: "C: Replace OUT? [y/N] "; true only for y.
bool userAgrees(const char* out) {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO)) return false;
    std::fprintf(stderr, "C: Replace %s? [y/N] ", out);
    std::fflush(stderr);
    char answer[16] = {};
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) {
        std::fputc('\n', stderr);
        return false;
    }
    return (answer[0] == 'y' || answer[0] == 'Y') && (answer[1] == '\n' || answer[1] == '\0');
}

}  // namespace

bool mayWriteOutput(const char* out, bool force, const char* own) {
    allowedReplace.clear();
    const std::string path = savedPath(out);
    const std::string folder = folderOf(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        int err = errno;
        // A link that names nothing is still a name that the save would replace.
        struct stat link {};
        if (err == ENOENT && !force && ::lstat(path.c_str(), &link) == 0) {
            toolMessage('E', std::string(out) + " exists; use --force to replace it");
            return false;
        }
        if (err == ENOENT && ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) err = errno;
        else if (err == ENOENT) return true;
        toolMessage('E', std::string(out) + ": cannot create: " + std::strerror(err));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        toolMessage('E', std::string(out) + ": cannot write: " + std::strerror(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
        return false;
    }
    // The new file is written beside the old one and renamed over it: both must be the user's to change.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 ||
        ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int err = errno;
        toolMessage('E', std::string(out) + ": cannot replace: " + std::strerror(err));
        return false;
    }
    if (!force && !sameFile(st, own) && !userAgrees(out)) {
        toolMessage('E', std::string(out) + " exists; use --force to replace it");
        return false;
    }
    allowedReplace = path;
    return true;
}

bool replaceAllowed(const std::string& path) {
    if (!allowedReplace.empty() && savedPath(path.c_str()) == allowedReplace) return true;
    toolMessage('E', path + " exists; use --force to replace it");
    return false;
}

}  // namespace vrl
