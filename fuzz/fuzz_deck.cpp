// Fuzz target of the deck reader: the input bytes are the deck copy of a run, and the job reader
// reads job after job from it (with the geometry echo of "0SCF" jobs) until the run stops. A stop
// of the run is an ordinary outcome; a crash, a hang, a sanitizer report or a failed bounds check
// is a fault. Files are written only in a temporary folder of the fuzzer's own.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/stop.hpp"
#include "common/symmetry.hpp"
#include "control/control.hpp"
#include "geometry/geometry.hpp"

namespace {

constexpr int MAX_JOBS = 50;  // every job reads at least one line; this only bounds the time

// The fuzzer's folder, removed when the process ends.
std::string fuzzFolder;
void removeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(fuzzFolder, ignored);
}

// The run starts from the records' initial state.
void resetRecords() {
    using namespace quorb;
    NUMCAL = NumcalRecord{};
    OKMANY = OkmanyRecord{};
    KEYWRD = KeywrdRecord{};
    TITLES = TitlesRecord{};
    TIMDMP = TimdmpRecord{};
    GEOKST = GeokstRecord{};
    GEOM = GeomRecord{};
    GEOVAR = GeovarRecord{};
    GEOSYM = GeosymRecord{};
    PATH = PathRecord{};
    MESH = MeshRecord{};
    SIMBOL = SimbolRecord{};
    ATOMTX = AtomtxRecord{};
    ATMASS = AtmassRecord{};
    EULER = EulerRecord{};
    REACTN = ReactnRecord{};
    MOLKST = MolkstRecord{};
    SYMRES = SymresRecord{};
}

// The deck copy as GETDAT makes it: 80 columns per line, without line ends.
void loadDeck(const uint8_t* data, size_t size) {
    quorb::TextFile& deck = quorb::unit(quorb::DECK_UNIT);
    deck.openMemory();
    std::string line;
    const auto put = [&] {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        deck.line(quorb::padRight(line, quorb::DECK_LINE_LENGTH));
        line.clear();
    };
    for (size_t i = 0; i < size; ++i) {
        // A keyword file is named by the deck: no name may leave the fuzzer's folder.
        const char c = data[i] == '/' ? '_' : static_cast<char>(data[i]);
        if (c == '\n') {
            put();
        } else {
            line += c;
        }
    }
    if (!line.empty()) put();
    deck.rewind();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every logical name then means a file of this folder.
    char folder[] = "/tmp/quorb-fuzz-XXXXXX";
    if (::mkdtemp(folder) == nullptr || ::chdir(folder) != 0) {
        std::perror("quorb fuzz: temporary folder");
        std::abort();
    }
    fuzzFolder = folder;
    std::atexit(removeFolder);
    ::clearenv();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorb;
    resetRecords();
    loadDeck(data, size);
    listing().openMemory();
    try {
        OKMANY.moreJobsAllowed = true;
        for (int job = 1; job <= MAX_JOBS && OKMANY.moreJobsAllowed; ++job) {
            beginJob(job);
            READMO();
            if (GEOKST.atomCount > 0 && keyword("0SCF")) {
                GEOUT(6);
                if (keyword(" AIGOUT")) GEOUTG(6);
            }
        }
    } catch (const RunStop&) {
        // The run ended: the deck is used up or was refused.
    }
    closeAllUnits();
    return 0;
}
