// The ini service: every setting of the program and of its driver plug-ins is read and
// written through it. A plain file is read once and its answers kept while its status (inode,
// size, times) and the media index stay unchanged. A file read before the file system's clock
// had moved past its last change (a change in the same tick might not show in its status) is
// read again on every get until it is read after the clock has moved on; a file this process
// has just written is not read back.
//
// Sets work on a copy of the file's lines kept in memory (the bytes a get has read, or read
// on the first set; read again whenever the file's status shows another writer, or, for a
// file read within the same tick of the file system's clock as its last change, its bytes
// differ). Outside a save batch (IniSaveBatch) a set writes the file through at once; inside
// one, the file is written once when the outermost batch closes. A get of a
// file with changes not yet written answers what the file will hold once they are written
// (unless the media layer reads an archived or in-memory entry of that name, which answers
// as always). Either way the file written is byte for byte what one set after another would have
// made of it, and a set that leaves the contents as they are does not write the file again.
//
// File format as read here: lines; "[name]" opens a section; "key=value" inside a section
// sets a key. Leading spaces and trailing spaces, CR and LF of a line are ignored (a tab is
// an ordinary character); names, keys and values compare byte for byte. Only the first
// section of a name is searched. There is no comment syntax.
//
// Reads go through the media layer (g_tavlibFuncs), so an archived or in-memory entry of
// the same name is seen before the plain file. Writes go to the plain file system.
#pragma once

#include "zr/kernel/zrsysfuncs.h"

class ZRIniFuncs : public ZRIniFuncsIF {
public:
    ~ZRIniFuncs() override = default;

    // Copies the value of key in section (or def when not found) into buffer and returns the
    // number of characters copied; a value not shorter than buflen is cut to buflen - 1
    // characters and zero-terminated. Returns 0 and leaves buffer untouched when buflen is
    // not positive or any pointer is null. Without the media layer in the program the file
    // counts as not openable and def is returned.
    int GetString(const char* section, const char* key, const char* def, char* buffer, int buflen,
                  const char* file) override;

    // The value converted as decimal text (non-numeric text gives 0, "12ab" gives 12);
    // def when the key is missing.
    int GetInt(const char* section, const char* key, int def, const char* file) override;

    // Sets key=value in section and rewrites the file: no leading or trailing blanks, no
    // empty lines except one before each section header after the first line. A missing
    // file is created holding just the section and the key.
    // Returns 1 when the file holds the change (written now, or already as it would be
    // written; inside a save batch: when the change was taken, the batch's end reporting the
    // write), 0 when any argument is null, the file could be neither read nor written, or
    // the arguments are refused (see below).
    //
    // Safety: the new contents are written to a temporary file in the same folder, which is
    // renamed over the original only after it was written and closed without error, so a
    // failed or interrupted save leaves the old file intact. Section, key or value holding
    // a CR or LF, and a key line ("key=value") longer than the 767 characters a reader
    // takes as one line, are refused (0, nothing written): no value can add lines.
    int SetString(const char* section, const char* key, const char* value, const char* file) override;

    // SetString of the value formatted as decimal text.
    int SetInt(const char* section, const char* key, int value, const char* file) override;
};

// A batch of settings changes that ends with one write per changed file: while an
// IniSaveBatch lives on a thread, that thread's sets change only the kept copies; when the
// outermost one ends, every file they changed is written once (through a temporary file and
// a rename, as a single set is). Sets on other threads are not held back. Batches nest.
//
// A batch of every thread (IniSaveBatch(IniSaveBatch::kAllThreads)) holds the sets of all
// threads, a driver plug-in's on its render thread as well, until it ends; it may be ended on
// another thread than the one that began it (by one thread at a time). While one is open, no
// batch's end writes; its own end writes unless the ending thread has a batch of its own open
// (whose end then writes).
class IniSaveBatch {
public:
    struct AllThreads {};
    static constexpr AllThreads kAllThreads{};

    IniSaveBatch();
    explicit IniSaveBatch(AllThreads);
    ~IniSaveBatch();
    IniSaveBatch(const IniSaveBatch&) = delete;
    IniSaveBatch& operator=(const IniSaveBatch&) = delete;
    // Ends the batch now (once; the destructor then does nothing). 1 when every file changed
    // in the batch was written (or nothing was to be written), 0 when a write failed; a file
    // that could not be written keeps its old contents and the batch's changes to it are lost.
    // An inner batch answers 1 and leaves the writing to the outermost.
    int End();

private:
    bool open_ = true;
    bool allThreads_ = false;
};

// The process-wide ini service object (also reachable as g_iniFuncs). It exists from static
// initialisation on and is never freed.
ZRIniFuncs* GetIniFuncs();

// Removes the temporary files "<file>.tmp<pid>_<n>" that saves of file left beside it when they
// were killed half-way: those of processes that no longer run. Returns how many were removed.
int RemoveStaleIniTemporaries(const char* file);

// Installed by the media layer's own service: hasEntry tells whether its index holds an entry
// (archived or in memory) of a name, which the service reads before a plain file of that name.
// While service is the media layer in use (g_tavlibFuncs), a get asks it instead of reading
// the file through the media layer as well, so that a plain file is opened once.
void SetMediaEntryLookup(const ZRtavlibFuncsIF* service, bool (*hasEntry)(const char* name));

// Called by the media layer whenever its index changes (an archive mounted or unmounted, an
// in-memory entry added or removed): an entry may now shadow a kept plain file.
void NoteMediaIndexChanged();
