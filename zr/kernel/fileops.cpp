/*
 * Thin wrappers over POSIX calls that keep no state between calls. Null arguments are caught
 * first: functions that pass on a system result answer -1 with errno set to EFAULT, while the
 * listing and the path check answer 0. The path check looks at the text alone, not the disk.
 */
#include "zr/kernel/fileops.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int EnumerateDirectory(const char* directory, EnumerateFilesCallbackIF* callback) {
    if (!directory || !callback) return 0;
    DIR* dir = opendir(directory);
    if (!dir) return 0;
    std::string path;
    while (struct dirent* entry = readdir(dir)) {
        path = directory;
        path += '/';
        path += entry->d_name;
        struct stat st;
        // stat follows symbolic links, so a link to a directory is reported as a directory and a
        // dangling link is skipped.
        if (stat(path.c_str(), &st) != 0) {
            int err = errno;
            printf("\terrno = %d, '%s'\n", err, strerror(err));
            continue;
        }
        if (S_ISDIR(st.st_mode))
            callback->DirectoryFound(entry->d_name, kEnumerateKindDirectory, directory);
        else
            callback->FileFound(entry->d_name, kEnumerateKindFile, directory);
    }
    closedir(dir);
    return 1;
}

int FileExists(const char* path) {
    if (!path) {
        errno = EFAULT;
        return -1;
    }
    struct stat st;
    int result = stat(path, &st);
    if (result == 0) return 1;
    if (errno == ENOENT) return 0;
    return result;
}

int MakeDirectory(const char* path) {
    if (!path) {
        errno = EFAULT;
        return -1;
    }
    return mkdir(path, 0755);
}

int RenameFile(const char* oldPath, const char* newPath) {
    if (!oldPath || !newPath) {
        errno = EFAULT;
        return -1;
    }
    // An existing file at newPath is replaced.
    return rename(oldPath, newPath);
}

int RemoveFile(const char* path) {
    if (!path) {
        errno = EFAULT;
        return -1;
    }
    return unlink(path);
}

int IsPathBelowWorkingFolder(const char* path) {
    if (!path || !*path || *path == '/') return 0;
    // Each part between slashes; ".." anywhere climbs out.
    const char* part = path;
    // "a/../b" gives "a", then "..", and answers 0; "a..b/c" passes because only a part of exactly
    // two dots is refused.
    for (;;) {
        const char* end = std::strchr(part, '/');
        const size_t len = end ? size_t(end - part) : std::strlen(part);
        if (len == 2 && part[0] == '.' && part[1] == '.') return 0;
        if (!end) return 1;
        part = end + 1;
    }
}
