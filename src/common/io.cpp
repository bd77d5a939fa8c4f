// The I/O layer (see io.hpp).
#include "io.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <unistd.h>

#include "limits.hpp"
#include "stop.hpp"
#include "text.hpp"

namespace quorb {

namespace {

// Shared by the three file classes; it returns null on failure, with the path and the system's
// reason in error. Every mode except ReadExisting gives a stream that can both read and write, so
// a file can be read back after it is written.
std::FILE* openFile(const std::string& path, OpenMode mode, bool binary, std::string& error) {
    std::FILE* f = nullptr;
    const char* rw = binary ? "r+b" : "r+";
    switch (mode) {
        case OpenMode::NewOnly: {
            // O_EXCL makes the existence test and the creation one step; opening with "w+" through
            // fopen would empty a file that is already there.
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
            if (fd >= 0) f = ::fdopen(fd, binary ? "w+b" : "w+");
            break;
        }
        case OpenMode::ReadOrCreate:
            f = std::fopen(path.c_str(), rw);
            // Only a missing file leads to creation. After another failure, such as a permission
            // error, "w+" must not be tried, because it empties what it opens.
            if (!f && errno == ENOENT) f = std::fopen(path.c_str(), binary ? "w+b" : "w+");
            break;
        case OpenMode::Replace:
            f = std::fopen(path.c_str(), binary ? "w+b" : "w+");
            break;
        case OpenMode::ReadExisting:
            f = std::fopen(path.c_str(), binary ? "rb" : "r");
            break;
    }
    if (!f) error = path + ": " + std::strerror(errno);
    return f;
}

// Each TextFile sits behind its own pointer and entries are not erased here, so a reference handed
// out by unit() stays valid while other numbers are added.
std::map<int, std::unique_ptr<TextFile>>& units() {
    static std::map<int, std::unique_ptr<TextFile>> table;
    return table;
}

}  // namespace

std::string GETNAM(std::string_view logicalName) {
    const std::string name = trimRight(logicalName);
    const char* value = std::getenv(name.c_str());
    std::string path = value ? trimRight(value) : std::string();
    // A variable that is unset, empty or all blanks counts as not given, and the logical name
    // itself becomes the path.
    if (path.find_first_not_of(' ') == std::string::npos) path = name;
    // A path of exactly FILE_NAME_LENGTH (80) characters passes and one of 81 stops the run; a
    // logical name used as the path meets the same limit.
    if (static_cast<int>(path.size()) > FILE_NAME_LENGTH)
        stopWithLines({" FILE NAME FOR " + name + " IS LONGER THAN " + std::to_string(FILE_NAME_LENGTH) +
                       " CHARACTERS:", " " + path});
    return padRight(path, FILE_NAME_LENGTH);
}

std::string pathOf(std::string_view logicalName) { return trimRight(GETNAM(logicalName)); }

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// ---- TextFile ----

TextFile::~TextFile() { close(); }

bool TextFile::open(const std::string& path, OpenMode mode) {
    close();
    error_.clear();
    file_ = openFile(path, mode, false, error_);
    path_ = path;
    lastWasRead_ = false;
    return file_ != nullptr;
}

void TextFile::openMemory() {
    close();
    memory_ = true;
    lines_.clear();
    next_ = 0;
    path_.clear();
}

// Can be called repeatedly. Lines held in memory are lost here, so memoryLines() has to be read
// first; path_ and error_ survive.
void TextFile::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    memory_ = false;
    lines_.clear();
    next_ = 0;
}

void TextFile::line(std::string_view text) {
    if (memory_) {
        // next_ is the position for both reading and writing. With five lines, a rewind and two
        // reads, next_ is 2, so a write drops lines three to five and the file ends with three.
        lines_.resize(next_);
        lines_.emplace_back(text);
        next_ = lines_.size();
        return;
    }
    if (!file_) return;
    if (lastWasRead_) {
        // A sequential write after reading ends the file at the current position.
        std::fseek(file_, 0, SEEK_CUR);
        // ftell gives the position the reader has reached, not how far the stream has buffered
        // ahead. After reading "AB" from "AB\nCD\n" it is 3, so the cut removes "CD".
        const long pos = std::ftell(file_);
        if (pos >= 0 && ::ftruncate(fileno(file_), pos) != 0) error_ = std::strerror(errno);
        lastWasRead_ = false;
    }
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
}

bool TextFile::readLine(std::string& text) {
    text.clear();
    if (memory_) {
        if (next_ >= lines_.size()) return false;
        text = lines_[next_++];
        return true;
    }
    if (!file_) return false;
    // C requires a positioning call between a write and a read on one stream; the flag limits it
    // to the first read after a change of direction.
    if (!lastWasRead_) {
        std::fseek(file_, 0, SEEK_CUR);
        lastWasRead_ = true;
    }
    int c = std::fgetc(file_);
    // End of file counts only when it comes before any character, so a last line without a line
    // end is still returned, and an empty line is returned as empty text with true.
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        text.push_back(static_cast<char>(c));
        c = std::fgetc(file_);
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return true;
}

void TextFile::rewind() {
    if (memory_) {
        next_ = 0;
        return;
    }
    if (file_) {
        std::fflush(file_);
        std::rewind(file_);
        lastWasRead_ = false;
    }
}

void TextFile::flush() {
    if (file_) std::fflush(file_);
}

// The flush pushes buffered text out so that a full disk shows up now. The answer rests on the
// stream's error indicator, which std::rewind clears, so ask before rewinding. A memory file gives
// false.
bool TextFile::writeFailed() {
    if (!file_) return false;
    std::fflush(file_);
    return std::ferror(file_) != 0;
}

TextFile& unit(int number) {
    auto& slot = units()[number];
    if (!slot) slot = std::make_unique<TextFile>();
    return *slot;
}

// The entries stay in the table, closed, so a unit can be opened again later.
void closeAllUnits() {
    for (auto& entry : units())
        if (entry.second) entry.second->close();
}

// ---- Record ----

Record& Record::putBytes(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
    return *this;
}

// All or nothing: when too few bytes remain, neither data nor the position changes. With 4 bytes
// left, taking a double fails but a 4-byte integer can still be taken.
bool Record::getBytes(void* data, size_t n) {
    if (remaining() < n) return false;
    // An empty record may hold no storage at all; copying nothing from it is still a copy from
    // a null pointer.
    if (n > 0) std::memcpy(data, bytes_.data() + taken_, n);
    taken_ += n;
    return true;
}

// ---- RecordFile ----

RecordFile::~RecordFile() { close(); }

bool RecordFile::open(const std::string& path, OpenMode mode) {
    close();
    error_.clear();
    file_ = openFile(path, mode, true, error_);
    return file_ != nullptr;
}

void RecordFile::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void RecordFile::rewind() {
    if (file_) std::rewind(file_);
}

void RecordFile::write(const Record& record, bool flushNow) {
    if (!file_) return;
    // The seek separates an earlier read from the write; a file written straight through needs none.
    if (flushNow) std::fseek(file_, 0, SEEK_CUR);
    // The same count goes before and after the data, so a 12-byte record takes 20 bytes on disk
    // and an empty one is just two zero markers.
    const auto n = static_cast<std::int32_t>(record.size());
    std::fwrite(&n, sizeof n, 1, file_);
    if (n > 0) std::fwrite(record.bytes().data(), 1, record.size(), file_);
    std::fwrite(&n, sizeof n, 1, file_);
    if (!flushNow) return;
    // ftruncate acts on the descriptor, so buffered bytes must reach the file first. Rewriting a
    // record in the middle therefore discards all the records after it.
    std::fflush(file_);
    const long pos = std::ftell(file_);
    if (pos >= 0 && ::ftruncate(fileno(file_), pos) != 0) error_ = std::strerror(errno);
}

ReadStatus RecordFile::read(Record& record) {
    record.clear();
    if (!file_) return ReadStatus::Error;
    std::fseek(file_, 0, SEEK_CUR);
    std::int32_t head = 0;
    const size_t got = std::fread(&head, 1, sizeof head, file_);
    if (got == 0) return ReadStatus::EndOfFile;
    // A partial marker of one to three bytes is damage, not a normal end of file.
    if (got != sizeof head || head < 0) return ReadStatus::Error;
    // A foreign file can hold any number where the length should be: it must fit in what is left.
    const long here = std::ftell(file_);
    if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) return ReadStatus::Error;
    const long end = std::ftell(file_);
    if (std::fseek(file_, here, SEEK_SET) != 0) return ReadStatus::Error;
    // The data and the closing marker must both fit: a head of 12 needs at least 16 bytes left.
    // Testing before the resize keeps a false length from causing a huge allocation.
    if (end - here < static_cast<long>(head) + static_cast<long>(sizeof head)) return ReadStatus::Error;
    record.bytes().resize(static_cast<size_t>(head));
    if (head > 0 && std::fread(record.bytes().data(), 1, static_cast<size_t>(head), file_) !=
                        static_cast<size_t>(head))
        return ReadStatus::Error;
    std::int32_t tail = -1;
    if (std::fread(&tail, 1, sizeof tail, file_) != sizeof tail || tail != head) return ReadStatus::Error;
    record.restart();
    return ReadStatus::Ok;
}

// ---- DirectFile ----

DirectFile::~DirectFile() { close(); }

bool DirectFile::open(const std::string& path, OpenMode mode, int recordLength) {
    close();
    error_.clear();
    // The length is not stored in the file, so it must match the one used when the records were
    // written; otherwise every offset after record 1 shifts.
    recordLength_ = recordLength;
    file_ = openFile(path, mode, true, error_);
    return file_ != nullptr;
}

void DirectFile::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void DirectFile::write(int n, const void* data, size_t bytes) {
    if (!file_ || n < 1) return;
    std::vector<unsigned char> buffer(static_cast<size_t>(recordLength_), 0);
    // Data longer than the record is cut at recordLength_.
    std::memcpy(buffer.data(), data, std::min(bytes, buffer.size()));
    // With records of 100 bytes, record 3 starts at offset 200. Both write and read seek first, so
    // they may alternate freely.
    std::fseek(file_, static_cast<long>(n - 1) * recordLength_, SEEK_SET);
    std::fwrite(buffer.data(), 1, buffer.size(), file_);
    std::fflush(file_);
}

bool DirectFile::read(int n, void* data, size_t bytes) {
    if (!file_ || n < 1) return false;
    if (std::fseek(file_, static_cast<long>(n - 1) * recordLength_, SEEK_SET) != 0) return false;
    std::vector<unsigned char> buffer(static_cast<size_t>(recordLength_), 0);
    // Seeking past the end succeeds, so it is the short read that reveals a record beyond the end
    // of the file; data is then left untouched.
    if (std::fread(buffer.data(), 1, buffer.size(), file_) != buffer.size()) return false;
    std::memcpy(data, buffer.data(), std::min(bytes, buffer.size()));
    return true;
}

}  // namespace quorb
