// OPENDA, DAWRIT, DAREAD, DAWRT1, DAREA1: the response work file "DICTNRY". Numbered logical
// records of any length, each spread over consecutive physical records of DAF_RECORD_LENGTH
// values, with the directory (next free record, starts, lengths) in physical record 1. Physical
// records are allocated in the order logical records are first written and never reused.
// Owns IODAF. Writes the listing (its messages). Reads nothing else.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/stop.hpp"
#include "properties/response.hpp"

namespace quorb {

namespace {

constexpr const char* WORK_FILE_NAME = "DICTNRY";  // fixed name, not a logical name
constexpr int DIRECTORY_RECORD = 1;
constexpr int PHYSICAL_BYTES = DAF_RECORD_LENGTH * static_cast<int>(sizeof(double));

// Kept across jobs on purpose: the file stays open to the end of the run.
struct DafState {
    DirectFile file;
};
DafState state;
[[maybe_unused]] const bool resetRegistered = registerRunReset([] { state.file.close(); });

void checkRecordNumber(const char* routine, int n);
void writeDirectory();
void readDirectory();
[[noreturn]] void stopUnreadable(int record);

}  // namespace

void OPENDA(int status) {
    IodafRecord& daf = IODAF;
    daf.dafUnit = DAF_UNIT;
    daf.dafRecordLength = DAF_RECORD_LENGTH;
    if (!state.file.open(WORK_FILE_NAME, OpenMode::ReadOrCreate, PHYSICAL_BYTES))
        stopWithLines({" THE POLARIZABILITY WORK FILE " + std::string(WORK_FILE_NAME) + " CANNOT BE OPENED",
                       " " + state.file.error()});
    if (status == 0) {
        // Deliberate: the lengths of an earlier job stay in the directory; a length is compared
        // only for a record written since this start, whose first write sets it anew.
        for (int n = 1; n <= DAF_RECORD_COUNT; ++n) daf.dafStart(n) = -1;
        daf.dafNextFreeRecord = 2;
        writeDirectory();
    } else {
        readDirectory();
    }
}

void DAWRIT(ConstVecView values, int L, int n) {
    IodafRecord& daf = IODAF;
    checkRecordNumber("DAWRIT", n);
    QUORB_BOUNDS(L >= 0);
    if (daf.dafStart(n) > 0 && L != daf.dafLength(n))
        stopWithLines({" DAWRIT HAS REQUESTED A RECORD WITH LENGTH DIFFERENT THAN BEFORE - ABORT FORCED.",
                       " DAF RECORD " + I(n, 5) + " NEW LENGTH =" + I(L, 5) + " OLD LENGTH =" +
                           I(daf.dafLength(n), 5)});
    const bool allocated = daf.dafStart(n) <= 0;
    if (allocated) {
        daf.dafStart(n) = daf.dafNextFreeRecord;
        daf.dafLength(n) = L;
        daf.dafNextFreeRecord += (L - 1) / DAF_RECORD_LENGTH + 1;
    }
    // At least one physical record, an empty one for L = 0.
    const int records = (L - 1) / DAF_RECORD_LENGTH + 1;
    for (int k = 0; k < records; ++k) {
        const int from = k * DAF_RECORD_LENGTH;
        DAWRT1(ConstVecView(values.ptr() + from, L - from), std::min(DAF_RECORD_LENGTH, L - from),
               daf.dafUnit, daf.dafStart(n) + k);
    }
    if (allocated) writeDirectory();
}

void DAREAD(VecView values, int L, int n) {
    const IodafRecord& daf = IODAF;
    checkRecordNumber("DAREAD", n);
    if (daf.dafStart(n) <= 0)
        stopWithLines({" *** ERROR ***, ATTEMPT TO READ A DAF RECORD THAT WAS NEVER WRITTEN. NREC,LEN=" +
                       I(n, 5) + I(L, 10)});
    if (L != daf.dafLength(n))
        stopWithLines({" DAREAD HAS REQUESTED A RECORD WITH LENGTH DIFFERENT THAN WRITTEN - ABORT FORCED.",
                       " DAF RECORD " + I(n, 5) + " LENGTH ASKED =" + I(L, 5) + " LENGTH WRITTEN =" +
                           I(daf.dafLength(n), 5)});
    const int records = (L - 1) / DAF_RECORD_LENGTH + 1;
    for (int k = 0; k < records; ++k) {
        const int from = k * DAF_RECORD_LENGTH;
        DAREA1(VecView(values.ptr() + from, L - from), std::min(DAF_RECORD_LENGTH, L - from),
               daf.dafUnit, daf.dafStart(n) + k);
    }
}

void DAWRT1(ConstVecView values, int count, int file, int record) {
    QUORB_BOUNDS(file == IODAF.dafUnit && state.file.isOpen());
    (void)file;
    const int n = std::max(count, 0);
    // An empty record is written from a value of its own (the caller's array may be none).
    const double none = 0.0;
    state.file.write(record, n > 0 ? values.ptr() : &none, sizeof(double) * static_cast<size_t>(n));
}

void DAREA1(VecView values, int count, int file, int record) {
    QUORB_BOUNDS(file == IODAF.dafUnit);
    (void)file;
    const int n = std::max(count, 0);
    double none = 0.0;
    if (!state.file.read(record, n > 0 ? values.ptr() : &none, sizeof(double) * static_cast<size_t>(n)))
        stopUnreadable(record);
}

namespace {

void checkRecordNumber(const char* routine, int n) {
    if (n < 1 || n > DAF_RECORD_COUNT)
        stopWithLines({" " + std::string(routine) + " HAS REQUESTED DAF RECORD" + I(n, 12) +
                       ", OUTSIDE 1 TO" + I(DAF_RECORD_COUNT, 4) + " - ABORT FORCED."});
}

// Physical record 1: the next free record, the 145 starts, the 145 lengths and two zero words.
void writeDirectory() {
    const IodafRecord& daf = IODAF;
    std::int32_t words[2 + 2 * DAF_RECORD_COUNT + 1] = {};
    int k = 0;
    words[k++] = daf.dafNextFreeRecord;
    for (int n = 1; n <= DAF_RECORD_COUNT; ++n) words[k++] = daf.dafStart(n);
    for (int n = 1; n <= DAF_RECORD_COUNT; ++n) words[k++] = daf.dafLength(n);
    state.file.write(DIRECTORY_RECORD, words, sizeof words);
}

void readDirectory() {
    IodafRecord& daf = IODAF;
    std::int32_t words[2 + 2 * DAF_RECORD_COUNT + 1] = {};
    if (!state.file.read(DIRECTORY_RECORD, words, sizeof words)) stopUnreadable(DIRECTORY_RECORD);
    int k = 0;
    daf.dafNextFreeRecord = words[k++];
    for (int n = 1; n <= DAF_RECORD_COUNT; ++n) daf.dafStart(n) = words[k++];
    for (int n = 1; n <= DAF_RECORD_COUNT; ++n) daf.dafLength(n) = words[k++];
}

void stopUnreadable(int record) {
    stopWithLines({" THE POLARIZABILITY WORK FILE " + std::string(WORK_FILE_NAME) +
                   " CANNOT BE READ AT PHYSICAL RECORD" + I(record, 8)});
}

}  // namespace

}  // namespace quorb
