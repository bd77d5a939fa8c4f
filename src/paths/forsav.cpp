// FORSAV: writes and reads the restart records of the force matrix on the restart file
// ("FOR009") and, with every write, the densities on the density file ("FOR010"). The files have
// no header: the record sequence is the format, and every record read must have the length the
// molecule implies, so that a file of the optimiser or of another molecule stops the run rather
// than being taken as data.
// Writes (read) the caller's arrays only. Reads DENSTY, MOLKST.
#include <cstdint>
#include <string>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "paths/vibrations.hpp"

namespace quorb {

namespace {

constexpr double OPERATOR_STOP_OFFSET = 1.0E6;  // seconds SECOND adds after an operator stop
constexpr size_t FIRST_RECORD_BYTES = 2 * sizeof(double) + sizeof(std::int32_t);

void openFile(RecordFile& file, const char* logicalName, const char* role);
void writeRecords(RecordFile& restart, RecordFile& density, double time, ConstMatView dipoleDerivatives,
                  int linesDone, ConstPackedView F, ConstVecView coordinates, int n3, double heat,
                  ConstVecView workBlock, int counterWord, ConstVecView keptVector);
void readRecords(RecordFile& restart, double& time, MatView dipoleDerivatives, int& linesDone, PackedView F,
                 VecView coordinates, int n3, double& heat, VecView workBlock, int& counterWord,
                 VecView keptVector);

}  // namespace

void FORSAV(double& time, MatView dipoleDerivatives, int& linesDone, PackedView F, VecView coordinates,
            int variableCount, double& heat, VecView workBlock, int& counterWord, VecView keptVector) {
    RecordFile restart, density;
    openFile(restart, "FOR009", "RESTART");
    openFile(density, "FOR010", "DENSITY");
    if (linesDone != 0) {
        if (time > OPERATOR_STOP_OFFSET) time -= OPERATOR_STOP_OFFSET;
        writeRecords(restart, density, time, dipoleDerivatives, linesDone, F, coordinates, variableCount, heat,
                     workBlock, counterWord, keptVector);
    } else {
        readRecords(restart, time, dipoleDerivatives, linesDone, F, coordinates, variableCount, heat, workBlock,
                    counterWord, keptVector);
    }
    restart.close();
    density.close();
}

namespace {

void openFile(RecordFile& file, const char* logicalName, const char* role) {
    if (!file.open(pathOf(logicalName), OpenMode::ReadOrCreate))
        stopWithLines({"", "", X(10) + role + " FILE CANNOT BE OPENED: " + pathOf(logicalName)});
    file.rewind();
}

void writeRecords(RecordFile& restart, RecordFile& density, double time, ConstMatView dipoleDerivatives,
                  int linesDone, ConstPackedView F, ConstVecView coordinates, int n3, double heat,
                  ConstVecView workBlock, int counterWord, ConstVecView keptVector) {
    Record r;
    r.put(time).put(static_cast<std::int32_t>(linesDone)).put(heat);
    restart.write(r);
    r.clear();
    r.put(coordinates.ptr(), n3);
    restart.write(r);
    r.clear();
    r.put(F.ptr(), n3 * (n3 + 1) / 2);
    restart.write(r);
    r.clear();
    for (int I = 1; I <= linesDone; ++I)
        for (int c = 1; c <= 3; ++c) r.put(dipoleDerivatives(c, I));
    restart.write(r);
    r.clear();
    r.put(workBlock.ptr(), n3 * n3);
    restart.write(r);
    r.clear();
    r.put(static_cast<std::int32_t>(counterWord)).put(keptVector.ptr(), n3);
    restart.write(r);

    const MolkstRecord& mol = MOLKST;
    const int n = mol.systemOrbitalCount;
    r.clear();
    r.put(DENSTY.alphaDensity.ptr(), n * (n + 1) / 2);
    density.write(r);
    if (mol.alphaElectronCount != 0) {
        r.clear();
        r.put(DENSTY.betaDensity.ptr(), n * (n + 1) / 2);
        density.write(r);
    }
}

[[noreturn]] void noRestartFile() { stopWithLines({"", "", X(10) + "NO RESTART FILE EXISTS!"}); }

[[noreturn]] void insufficientData() {
    stopWithLines({"", "", X(10) + "INSUFFICIENT DATA ON DISK FILES FOR A FORCE CALCULATION",
                   X(10) + "RESTART. PERHAPS THIS STARTED OF AS A FORCE CALCULATION ",
                   X(10) + "BUT THE GEOMETRY HAD TO BE OPTIMIZED FIRST, IN WHICH CASE ",
                   X(10) + "REMOVE THE KEY-WORD \"FORCE\"."});
}

// The next record, which must hold exactly `bytes` bytes.
void readExact(RecordFile& file, Record& r, size_t bytes) {
    if (file.read(r) != ReadStatus::Ok || r.size() != bytes) insufficientData();
}

void readRecords(RecordFile& restart, double& time, MatView dipoleDerivatives, int& linesDone, PackedView F,
                 VecView coordinates, int n3, double& heat, VecView workBlock, int& counterWord,
                 VecView keptVector) {
    const size_t vector = sizeof(double) * static_cast<size_t>(n3);
    Record r;
    // Record 1 decides whether there is a restart at all; a record of another length belongs to
    // another calculation.
    if (restart.read(r) != ReadStatus::Ok) noRestartFile();
    if (r.size() != FIRST_RECORD_BYTES) insufficientData();
    std::int32_t done = 0;
    r.get(time);
    r.get(done);
    r.get(heat);
    // Deliberate: a count of lines outside the molecule's 3N is not this molecule's file.
    if (done < 0 || done > n3) insufficientData();
    linesDone = done;

    readExact(restart, r, vector);
    r.get(coordinates.ptr(), n3);
    readExact(restart, r, sizeof(double) * static_cast<size_t>(n3 * (n3 + 1) / 2));
    r.get(F.ptr(), n3 * (n3 + 1) / 2);
    readExact(restart, r, 3 * sizeof(double) * static_cast<size_t>(linesDone));
    for (int I = 1; I <= linesDone; ++I)
        for (int c = 1; c <= 3; ++c) r.get(dipoleDerivatives(c, I));
    readExact(restart, r, vector * static_cast<size_t>(n3));
    r.get(workBlock.ptr(), n3 * n3);
    readExact(restart, r, sizeof(std::int32_t) + vector);
    std::int32_t word = 0;
    r.get(word);
    counterWord = word;
    r.get(keptVector.ptr(), n3);
}

}  // namespace

}  // namespace quorb
