// Plain file-system operations on the real file system (never the archives): list a
// directory, test a path, create a directory, rename and delete a file. Relative paths are
// taken from the working directory.
#pragma once

// Receives the entries of a directory listing. The slot order (two destructors, file
// found, directory found) is fixed: the scripts' directory lister implements it.
class EnumerateFilesCallbackIF {
public:
    virtual ~EnumerateFilesCallbackIF() = default;
    // A non-directory entry: its name, kind 2, and the directory path as given.
    virtual void FileFound(const char* name, int kind, const char* directory) = 0;
    // A directory entry ("." and ".." included): its name, kind 1, the directory path.
    virtual void DirectoryFound(const char* name, int kind, const char* directory) = 0;
};

constexpr int kEnumerateKindDirectory = 1;
constexpr int kEnumerateKindFile = 2;

// Reports every entry of the directory in the system's order. An entry whose status cannot
// be read is not reported; "\terrno = %d, '%s'\n" goes to standard output instead.
// Returns 0 when the directory cannot be opened (no callback), else 1.
int EnumerateDirectory(const char* directory, EnumerateFilesCallbackIF* callback);

// 1 when the path exists (file or directory), 0 when the system reports that it does not
// exist, otherwise the system call's negative result (for example when a parent is a file).
int FileExists(const char* path);

// Creates the directory with permissions 0755 (less the process's creation mask); the
// system call's result.
int MakeDirectory(const char* path);

// The system's rename; its result.
int RenameFile(const char* oldPath, const char* newPath);

// The system's unlink; its result.
int RemoveFile(const char* path);

// 1 when the path names a file at or below the working folder: not empty, not absolute, and
// no ".." among its parts. Names that the console and the scripts hand over for writing are
// checked with it, so that they cannot reach files elsewhere.
int IsPathBelowWorkingFolder(const char* path);
