// Jobs of the scan drivers run in this process: a deck in memory is read by the job reader and
// run by the job runner as the program would, with every file of the run in a folder of the
// test's own and the optimisers' energy function replaceable (a model surface that reads the
// held coordinates from the geometry, or the real energy function with a hook that ends the
// job's time at a chosen evaluation). Each run is a new run of the program (job 1).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "control/control.hpp"
#include "electronic/electronic.hpp"
#include "optimize/optimize.hpp"
#include "support/scratch.hpp"

namespace quorb::test {

// What one in-process run left.
struct ScanRun {
    std::vector<std::string> listing;
    bool stopped = false;  // the run stopped (RunStop) instead of returning from the job
    int status = 0;        // the stop's status
    bool has(const std::string& text) const {
        for (const std::string& line : listing)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    int count(const std::string& text) const {
        int n = 0;
        for (const std::string& line : listing)
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }
    // The lines after the first line holding the text (count of them), "" lines included.
    std::vector<std::string> after(const std::string& text, size_t count) const {
        for (size_t k = 0; k < listing.size(); ++k)
            if (listing[k].find(text) != std::string::npos)
                return std::vector<std::string>(listing.begin() + static_cast<long>(k + 1),
                                                listing.begin() + static_cast<long>(std::min(listing.size(), k + 1 + count)));
        return {};
    }
};

// One evaluation as the energy function sees it: the variables and the geometry it was given.
using EnergyBody = std::function<void(VecView variables, bool newGeometry, double& heat, bool fullScf,
                                      VecView gradient, bool gradientWanted)>;

inline EnergyBody& energyBody() {
    static EnergyBody body;
    return body;
}

inline void energyThroughBody(VecView variables, bool newGeometry, double& heat, bool fullScf, VecView gradient,
                              bool gradientWanted) {
    energyBody()(variables, newGeometry, heat, fullScf, gradient, gradientWanted);
}

class ScanJob : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = newScratchFolder("scan");
        for (const char* name : {"FOR009", "FOR010", "FOR011", "FOR012", "FOR020", "SHUTDOWN"})
            env_.push_back(std::make_unique<ScopedEnv>(name, (folder_ / name).string()));
    }
    void TearDown() override {
        optimiserEnergy = COMPFG;
        energyBody() = nullptr;
        closeAllUnits();
        env_.clear();
    }

    // Runs the deck (lines without their line ends) as a new run with the given energy function
    // (none: the real one).
    ScanRun run(const std::vector<std::string>& deck, const EnergyBody& energy = nullptr) {
        closeAllUnits();
        TextFile& d = unit(DECK_UNIT);
        d.openMemory();
        for (const std::string& line : deck) d.line(padRight(line, DECK_LINE_LENGTH));
        d.rewind();
        listing().openMemory();
        energyBody() = energy;
        optimiserEnergy = energy ? energyThroughBody : COMPFG;
        ScanRun r;
        beginJob(1);
        TIMEC.jobStartTime = SECOND();
        try {
            READMO();
            runJob();
        } catch (const RunStop& stop) {
            r.stopped = true;
            r.status = stop.status;
        }
        r.listing = listing().memoryLines();
        optimiserEnergy = COMPFG;
        energyBody() = nullptr;
        closeAllUnits();  // the archive and the grid file on disk
        return r;
    }

    std::string file(const char* name) const {
        std::ifstream in(folder_ / name);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> fileLines(const char* name) const {
        std::vector<std::string> lines;
        std::istringstream in(file(name));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    void removeFile(const char* name) const { std::filesystem::remove(folder_ / name); }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// The numbers of a line of fixed-width fields (blanks between or not: each field w wide).
inline std::vector<double> fields(const std::string& line, size_t width, size_t from = 0) {
    std::vector<double> values;
    for (size_t at = from; at + width <= line.size(); at += width) values.push_back(std::stod(line.substr(at, width)));
    return values;
}

}  // namespace quorb::test
