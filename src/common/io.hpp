// The one I/O layer of the program: logical file names, formatted text files (on disk or in
// memory), unformatted sequential record files with length markers, and a direct-access file of
// fixed-length records. Each file is opened where it is used.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace quorb {

// The path to open for a logical name: the value of the environment variable of that name, else
// the name itself; always FILE_NAME_LENGTH characters, blank-padded. A value longer than the field
// stops the run with a message rather than opening a cut name.
std::string GETNAM(std::string_view logicalName);

// GETNAM without the padding: the path as it is opened.
std::string pathOf(std::string_view logicalName);

enum class OpenMode {
    NewOnly,       // create; refuse a file that already exists
    ReadOrCreate,  // open an existing file at its start, or create it empty
    Replace,       // create, or empty an existing file
    ReadExisting,  // open an existing file for reading only
};

// A formatted sequential text file: one line per record, on disk or in memory.
class TextFile {
public:
    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile();

    // Opens the path; false when the file cannot be opened in that mode (error() tells why).
    bool open(const std::string& path, OpenMode mode);
    // Makes this an empty scratch file held in memory.
    void openMemory();
    void close();
    bool isOpen() const { return file_ != nullptr || memory_; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    // Writes one line. A sequential write after a rewind or a read ends the file there.
    void line(std::string_view text);
    // Reads the next line without its line end (and without a trailing CR); false at end of file.
    bool readLine(std::string& text);
    void rewind();
    // Brings the file on disk up to date.
    void flush();
    // Brings the file up to date; true when a write to it has failed (a full disk).
    bool writeFailed();

    // Lines of a memory file (for tests and for the deck copy).
    const std::vector<std::string>& memoryLines() const { return lines_; }

private:
    std::FILE* file_ = nullptr;
    bool memory_ = false;
    bool lastWasRead_ = false;
    std::vector<std::string> lines_;
    size_t next_ = 0;
    std::string path_;
    std::string error_;
};

// The text channels of the run by their unit numbers: DECK_UNIT the deck copy, LISTING_UNIT the
// listing, LOG_UNIT the log, and any other number a routine chooses for its own file.
TextFile& unit(int number);
inline TextFile& listing() { return unit(6); }
// Closes every channel (end of the run).
void closeAllUnits();

// A record of an unformatted sequential file being built or read: values are appended and taken
// in order, as binary images.
class Record {
public:
    template <class T>
    Record& put(const T& value) {
        return putBytes(&value, sizeof(T));
    }
    template <class T>
    Record& put(const T* values, int count) {
        return putBytes(values, sizeof(T) * static_cast<size_t>(count > 0 ? count : 0));
    }
    // Takes the next value; false when the record is too short.
    template <class T>
    bool get(T& value) {
        return getBytes(&value, sizeof(T));
    }
    template <class T>
    bool get(T* values, int count) {
        return getBytes(values, sizeof(T) * static_cast<size_t>(count > 0 ? count : 0));
    }
    size_t size() const { return bytes_.size(); }
    size_t remaining() const { return bytes_.size() - taken_; }
    void clear() {
        bytes_.clear();
        taken_ = 0;
    }

    Record& putBytes(const void* data, size_t n);
    bool getBytes(void* data, size_t n);
    std::vector<unsigned char>& bytes() { return bytes_; }
    const std::vector<unsigned char>& bytes() const { return bytes_; }
    void restart() { taken_ = 0; }

private:
    std::vector<unsigned char> bytes_;
    size_t taken_ = 0;
};

enum class ReadStatus { Ok, EndOfFile, Error };

// An unformatted sequential file: each record is framed by its length in bytes (32-bit) before
// and after it. Every read checks both markers.
class RecordFile {
public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();

    bool open(const std::string& path, OpenMode mode);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    const std::string& error() const { return error_; }
    void rewind();
    // Writes one record; the file ends after it. flushNow false leaves the flush to close() and
    // neither seeks nor cuts the file: only for a file opened empty and written straight through.
    void write(const Record& record, bool flushNow = true);
    // Reads the next record whole.
    ReadStatus read(Record& record);

private:
    std::FILE* file_ = nullptr;
    std::string error_;
};

// A direct-access file of records of a fixed length in bytes, numbered from 1.
class DirectFile {
public:
    DirectFile() = default;
    DirectFile(const DirectFile&) = delete;
    DirectFile& operator=(const DirectFile&) = delete;
    ~DirectFile();

    bool open(const std::string& path, OpenMode mode, int recordLength);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    const std::string& error() const { return error_; }
    int recordLength() const { return recordLength_; }
    // Writes record n (at most recordLength bytes; the rest of the record is zero).
    void write(int n, const void* data, size_t bytes);
    // Reads record n; false when it was never written.
    bool read(int n, void* data, size_t bytes);

private:
    std::FILE* file_ = nullptr;
    int recordLength_ = 0;
    std::string error_;
};

// True when a file exists at the path.
bool fileExists(const std::string& path);

}  // namespace quorb
