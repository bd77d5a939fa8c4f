// Whole runs through the final results: one archive file per job with the two-letter suffix
// rule (plain, aa, ab; an existing file is kept), the summary repeated in the log, and the density
// file of " DENOUT" read back by "OLDENS" in the next job (one record for RHF, two for UHF).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/run_deck.hpp"

namespace quorb::test {
namespace {

std::string job(const std::string& keywords, const std::string& title) {
    return keywords + "\n" + title + "\n\n" + WATER_DECK;
}

int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The value after "FINAL HEAT OF FORMATION =" of the k-th job (1-based).
double finalHeat(const std::string& listing, int k) {
    const std::string label = "FINAL HEAT OF FORMATION =";
    size_t at = std::string::npos;
    for (int i = 0; i < k; ++i) at = listing.find(label, at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos) return 1.0e99;
    return std::stod(listing.substr(at + label.size(), 17));
}

const std::string SUMMARY = "                     SUMMARY OF  MNDO   CALCULATION";

TEST(ResultsDecks, ThreeJobsGiveArchivesPlainAaAb) {
    const RunResult r = runDeck(job(" 1SCF", " FIRST") + job(" 1SCF", " SECOND") + job(" 1SCF", " THIRD"));
    ASSERT_EQ(r.status, 0) << r.listing;
    EXPECT_EQ(occurrences(r.listing, "FINAL HEAT OF FORMATION ="), 3);
    const struct {
        const char* file;
        const char* title;
    } archives[] = {{"FOR012", " FIRST"}, {"FOR012aa", " SECOND"}, {"FOR012ab", " THIRD"}};
    for (const auto& a : archives) {
        SCOPED_TRACE(a.file);
        const std::string text = r.file(a.file);
        EXPECT_EQ(occurrences(text, SUMMARY), 1);
        EXPECT_EQ(occurrences(text, std::string("\n") + a.title + "\n"), 2);  // summary and deck form
    }
    EXPECT_FALSE(r.hasFile("FOR012ac"));
    EXPECT_EQ(occurrences(r.file("FOR011"), SUMMARY), 3);
}

TEST(ResultsDecks, ExistingArchiveIsKeptAndNologLeavesTheLogAlone) {
    const RunResult r = runDeck(job(" 1SCF NOLOG", " ONLY"), {{"FOR012", "AN OLD ARCHIVE\n"}});
    ASSERT_EQ(r.status, 0) << r.listing;
    EXPECT_EQ(r.file("FOR012"), "AN OLD ARCHIVE\n");
    EXPECT_EQ(occurrences(r.file("FOR012aa"), SUMMARY), 1);
    EXPECT_EQ(occurrences(r.file("FOR011"), SUMMARY), 0);
}

TEST(ResultsDecks, DenoutRecordsAreReadBackByOldens) {
    struct Case {
        const char* name;
        const char* keywords;
        size_t fileBytes;  // records of 6 x 7 / 2 = 21 doubles framed by two 4-byte lengths
    };
    const Case cases[] = {
        {"RHF", " 1SCF", 21 * 8 + 8},
        {"UHF cation", " 1SCF UHF CHARGE=1", 2 * (21 * 8 + 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string k = c.keywords;
        const RunResult r = runDeck(job(k + " DENOUT", " WRITES") + job(k + " OLDENS", " READS"));
        ASSERT_EQ(r.status, 0) << r.listing;
        EXPECT_EQ(r.file("FOR010").size(), c.fileBytes);
        // The second SCF starts from the converged density of the first: the same state.
        EXPECT_NEAR(finalHeat(r.listing, 2), finalHeat(r.listing, 1), 1.0e-4);
    }
}

TEST(ResultsDecks, FailedScfStopsWithAdviceAndNoArchive) {
    const RunResult r = runDeck(job(" 1SCF ITRY=2", " NO CONVERGENCE"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.listing.find("\n FOR SOME REASON THE SCF CALCULATION FAILED.\n"
                             " THE RESULTS WOULD BE MEANINGLESS, SO WILL NOT BE PRINTED.\n"
                             " TRY TO FIND THE REASON FOR THE FAILURE BY USING \"PL\".\n"
                             " CHECK YOUR GEOMETRY AND ALSO TRY USING SHIFT OR PULAY. \n"),
              std::string::npos)
        << r.listing;
    EXPECT_EQ(r.listing.find("FINAL HEAT OF FORMATION"), std::string::npos);
    EXPECT_FALSE(r.hasFile("FOR012"));
    EXPECT_FALSE(r.hasFile("FOR010"));
}

}  // namespace
}  // namespace quorb::test
