#pragma once

#include <QString>
#include <functional>

// Folder copies that can be trusted before the originals go: every file copied with QFile, then
// the copy compared with its source (same relative paths, same sizes). Nothing runs a shell.
namespace FileTree {

struct Summary {
    int files = 0;
    qint64 bytes = 0;
};

// Counts the files under a folder (or the single file) and their sizes.
Summary Measure(const QString& path);

// Copies a file or a folder with everything in it to `destination` (created; an existing
// destination file is replaced). On failure the partial copy is removed and `error` says why.
bool Copy(const QString& source, const QString& destination, QString* error = nullptr);

// True when every file under `source` exists under `copy` with the same size.
bool SameContent(const QString& source, const QString& copy);

// Tests make a copy fail at a chosen destination, as a full or pulled disk would; an empty
// function removes the fault.
void SetCopyFault(std::function<bool(const QString& destination)> fault);

// Removes a file or a folder with everything in it; true when nothing is left.
bool Remove(const QString& path);

// A name usable as one folder name: not empty, no path separator, no "..", no control
// character, not "." and not starting with a dot.
bool IsPlainName(const QString& name);

}  // namespace FileTree
