// Keyword echo: the blanking of found words, the explanation lines and values of a table of
// keyword lines (order shadowing, rounding against truncation, markers), the time limit with its
// units and inheritance, and the refusals. Expected lines are written out by hand from the
// layouts of the echo (field widths counted by hand); the listing is a memory file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/io.hpp"
#include "common/job.hpp"
#include "common/limits.hpp"
#include "common/services.hpp"
#include "common/stop.hpp"
#include "control/control.hpp"
#include "geometry/geometry.hpp"

namespace quorb {
namespace {

using Lines = std::vector<std::string>;

// MYWORD edits its text argument in place and returns whether the word was there. Each row checks
// both results, the returned flag and the edited text. Blanked columns stay where they are, so the
// words behind them do not move: " IRC=2 X" has eight columns before and after, with X still in
// the eighth.
TEST(Myword, BlanksTheWholeWordWithItsValue) {
    struct Case {
        const char* name;
        std::string text;
        // The search is for literal characters, blanks included, so the caller picks how strict a
        // match is: "SYM" also takes SYMAVG, while " DEP " with its two blanks passes over DEPVAR.
        const char* word;
        bool found;
        // Has the same length as the input text; a row whose word is absent expects the text back
        // unchanged.
        std::string left;
    };
    // The value rows fix how far the blanking runs: across blanks on either side of "=", through
    // chained "=" signs, then to the next blank. In "A=B=C D" all of columns 1 to 6 go and D stays
    // in column 7. A "=" with nothing behind it ends the blanking at the end of the text.
    const Case cases[] = {
        {"value after =", " IRC=2 X", "IRC=", true, "       X"},
        {"blank after = then value", " T= 2H NEXT", " T=", true, "       NEXT"},
        {"blanks around =", "CHARGE = -1 X", "CHARGE", true, "            X"},
        {"literal inside a longer word", " PRECISE AM1", "PREC", true, "         AM1"},
        {"every occurrence", " SYMAVG SYMMETRY", "SYM", true, "                "},
        {"chained values", "A=B=C D", "A", true, "      D"},
        {"absent", " XYZ", "ABC", false, " XYZ"},
        {"= at the end of the text", "AAA T=", " T=", true, "AAA   "},
        {"leading blank keeps DEPVAR", " DEPVAR=2 DEP ", " DEP ", true, " DEPVAR=2     "},
        {"value word ends at the next blank", " SHIFT=5 PULAY", "SHIFT", true, "         PULAY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A working copy, since MYWORD writes into its argument and the table rows are const.
        std::string text = c.text;
        // Has to run before the comparison of the text below, because this call does the blanking.
        EXPECT_EQ(MYWORD(text, c.word), c.found);
        EXPECT_EQ(text, c.left);
    }
}

// The keyword text of one line: a blank, the words, blanks to 241 columns.
FixedText<KEYWORD_LENGTH> keywordLine(const std::string& words) { return FixedText<KEYWORD_LENGTH>(" " + words); }

// What one run of the echo leaves behind, copied out of the listing so that it outlives the
// closing of that file.
struct EchoResult {
    Lines lines;      // the listing
    int status = -1;  // -1: WRTKEY returned; else the stop status
};

// Runs WRTKEY on one keyword text against a memory listing and turns a RunStop into a status, so
// accepted and refused keywords come back the same way. The job number matters to the time limit:
// job 1 takes the default, a later job keeps what TIMDMP holds.
EchoResult echo(const FixedText<KEYWORD_LENGTH>& kw, int job = 1) {
    beginJob(job);
    listing().openMemory();
    EchoResult r;
    try {
        WRTKEY(kw);
    } catch (const RunStop& stop) {
        // Control goes on after the catch, so the lines written before a stop are still collected;
        // the refusal tests compare exactly those.
        r.status = stop.status;
    }
    // Taken while the listing is still open, ahead of the close on the next line.
    r.lines = listing().memoryLines();
    listing().close();
    return r;
}

// The listing without the two time lines that every echo writes.
Lines withoutTimeLines(const Lines& lines) {
    Lines out;
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    // The prefixes keep the exact blanks of the layout, so " *  TRANS=" or " *  T-PRIOR" is not
    // dropped with the " *   T=" line.
    for (const auto& l : lines)
        if (l.rfind(" *   T=", 0) != 0 && l.rfind(" *  DUMP=N", 0) != 0) out.push_back(l);
    return out;
}

// The whole remaining listing is compared, so a row fails on a surplus line as well as on a
// missing or altered one. "IRC=3" must give the line for "IRC=" and no second one for "IRC", which
// holds only if the longer form is blanked before the shorter is looked for.
TEST(Wrtkey, ExplanationLinesOfATableOfKeywords) {
    struct Case {
        const char* name;
        const char* words;
        // In the order the echo writes them, which need not be the order of the words: "1SCF
        // SADDLE RESTART" lists RESTART first.
        Lines expected;
    };
    // Numbers show which conversion a keyword uses: CHARGE=1.6 prints 2 but MICROS=7.9 prints 7.
    // Fixed field widths show too: OPEN(10,6) fills its two columns and gives "ARE10", where
    // OPEN(2,2) gives "ARE 2". For C.I.=(4,2) the second number is printed first, as the doubly
    // filled levels, and the 4 follows as the M.O. count.
    const Case cases[] = {
        {"SYMAVG is not SYM", "SYMAVG", {" *  SYMAVG   - AVERAGE SYMMETRY EQUIVALENT ESP CHARGES"}},
        {"SYMMETRY", "SYMMETRY", {" *  SYMMETRY - SYMMETRY CONDITIONS TO BE IMPOSED"}},
        {"IRC= before IRC", "IRC=3", {" *  IRC=N    - INTRINSIC REACTION COORDINATE  3 DEFINED"}},
        {"IRC alone", "IRC", {" *  IRC      - INTRINSIC REACTION COORDINATE CALCULATION"}},
        {"DRC= before DRC", "DRC=2.5",
         {" *  DRC=     - HALF-LIFE FOR KINETIC ENERGY LOSS =     2.50 * 10**(-15) SECONDS"}},
        {"DRC alone", "DRC", {" *  DRC      - DYNAMIC REACTION COORDINATE CALCULATION"}},
        {"KINETIC= value", "KINETIC=5", {" *  KINETIC= -     5.000 KCAL KINETIC ENERGY ADDED TO DRC"}},
        {"velocities and priorities of a DRC", "VELO H-PRIORITY X-PRIORITY=0.1",
         {" *  VELOCITY - INPUT STARTING VELOCITIES FOR DRC", " *  H-PRIOR  - HEAT OF FORMATION TAKES PRIORITY IN DRC",
          " *  X-PRIOR  - GEOMETRY CHANGES TAKE PRIORITY IN DRC"}},
        {"time priority with DRC", "T-PRIORITY=0.5 DRC",
         {" *  T-PRIOR  - TIME TAKES PRIORITY IN DRC", " *  DRC      - DYNAMIC REACTION COORDINATE CALCULATION"}},
        {"TRANS= before TRANS", "TRANS=2",
         {" *  TRANS=   -    2 VIBRATIONS ARE TO BE DELETED FROM THE THERMO CALCULATION"}},
        {"TRANS alone", "TRANS", {" *  TRANS    - THE REACTION VIBRATION TO BE DELETED FROM THE THERMO CALCULATION"}},
        {"STEP1, STEP2, POINT1, POINT2 before STEP, POINT", "STEP1=0.5 STEP2=0.25 POINT1=5 POINT2=7",
         {" *  STEP1    - FIRST  STEP-SIZE IN GRID =   0.50", " *  STEP2    - SECOND STEP-SIZE IN GRID =   0.25",
          " *  POINT1   - NUMBER OF ROWS IN GRID =  5", " *  POINT2   - NUMBER OF COLUMNS IN GRID =  7"}},
        {"STEP and POINT of a path", "STEP=0.1 POINT=12",
         {" *  STEP     - STEP-SIZE IN PATH=  0.100", " *  POINT    - NUMBER OF POINTS IN PATH= 12"}},
        {"DEPVAR before DEP", "DEPVAR=1.5 DEP",
         {" *  DEPVAR=N - SPECIFIED DISTANCE IS 1.5000 TIMES BOND LENGTH",
          " *  DEP      - OUTPUT FORTRAN CODE FOR BLOCK-DATA"}},
        {"CHARGE rounded", "CHARGE=1.6",
         {" *", " *", " *", " *                 CHARGE ON SYSTEM =  2", " *", " *", " *"}},
        {"negative CHARGE rounded away from zero", "CHARGE=-1.5",
         {" *", " *", " *", " *                 CHARGE ON SYSTEM = -2", " *", " *", " *"}},
        {"MICROS truncated", "MICROS=7.9", {" *  MICROS=N -   7 MICROSTATES TO BE SUPPLIED FOR C.I."}},
        {"MERS truncated, as the polymer builder reads it", "MERS=3.7", {" *  MERS=N   - POLYMER UNIT CELL OF  3 MERS"}},
        {"ROOT rounded", "ROOT=2.5", {" *  ROOT     - IN A C.I. CALCULATION, ROOT 3 TO BE OPTIMIZED."}},
        {"FILL rounded", "FILL=3.5", {" *  FILL=    - IN RHF CLOSED SHELL, FORCE M.O.  4 TO BE FILLED"}},
        {"ITRY rounded", "ITRY=99.5", {" *  ITRY=    - DO A MAXIMUM OF   100 ITERATIONS FOR SCF"}},
        {"C.I.= truncated", "C.I.=3.7", {" *  C.I.=N   - 3 M.O.S TO BE USED IN C.I."}},
        // Without "=" the number comes from column 1: the first number of the keyword text.
        {"C.I. without a value", "ROOT=2 C.I. T=30",
         {" *  C.I.=N   - 2 M.O.S TO BE USED IN C.I.", " *  ROOT     - IN A C.I. CALCULATION, ROOT 2 TO BE OPTIMIZED."}},
        {"C.I. pair", "C.I.=(4,2)",
         {" * C.I.=(N,M)- 2 DOUBLY FILLED LEVELS USED IN A ", " *             C.I. INVOLVING  4 M.O.'S"}},
        {"OPEN with one-digit numbers", "OPEN(2,2)", {" *  OPEN(N,N)- THERE ARE 2 ELECTRONS IN 2 LEVELS"}},
        {"OPEN with a two-digit first number", "OPEN(10,6)", {" *  OPEN(N,N)- THERE ARE10 ELECTRONS IN 6 LEVELS"}},
        {"IUPD rounded selects a line", "IUPD=1.4", {" *  IUPD=    - HESSIAN WILL BE UPDATED USING POWELL"}},
        {"IUPD out of range: no line, no complaint", "IUPD=3", {}},
        {"HESS rounded", "HESS=2.6", {" *  HESS=    - INITIAL HESSIAN READ FROM INPUT"}},
        {"SCFCRT in exponent form", "SCFCRT=1.D-8", {" *  SCFCRT   - DEFAULT SCF CRITERION REPLACED BY   0.100E-07"}},
        {"GNORM drops its leading zero", "GNORM=1", {" *  GNORM=   - EXIT WHEN GRADIENT NORM DROPS BELOW .100E+01"}},
        {"ORIDE", "ORIDE", {" *  ORIDE    - UNCONDITIONALLY, USE CALCULATED LAMDAS IN", "", " EF"}},
        {"EXTERNAL names its file", "EXTERNAL=PARAMS.DAT",
         {" *  EXTERNAL - USE ATOMIC PARAMETERS FROM THE FOLLOWING FILE", "               PARAMS.DAT"}},
        {"EXTERNAL with a blank before =", "EXTERNAL =ABC",
         {" *  EXTERNAL - USE ATOMIC PARAMETERS FROM THE FOLLOWING FILE", "               ABC"}},
        {"continuation markers", "0SCF + &", {" *  0SCF     - AFTER READING AND PRINTING DATA, STOP"}},
        {"GROUP with its options", "GROUP RMAT IPO NODEGEN",
         {" *  GROUP    - FREQUENCIES TO BE SYMMETRIZED", " *  RMAT     - PRINT R MATRICES",
          " *  IPO      - PRINT PERMUTATION OPERATOR", " *  NODEGEN  - DO NOT COLLAPSE DEGENERATE FREQUENCIES"}},
        {"THERMO with ROT", "THERMO ROT=2",
         {" *  THERMO   - THERMODYNAMIC QUANTITIES TO BE CALCULATED", " *  ROT      - SYMMETRY NUMBER OF  2 SPECIFIED"}},
        {"1SCF with RESTART is no second type", "1SCF SADDLE RESTART",
         {" *  RESTART  - CALCULATION RESTARTED", " *  1SCF     - DO 1 SCF AND THEN STOP ",
          " *  SADDLE   - TRANSITION STATE TO BE OPTIMIZED"}},
        {"left-over words with DEBUG", "ITER DEBUG",
         {" *  DEBUG    - DEBUG OPTION TURNED ON", " *  DEBUG KEYWORDS USED:   ITER "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EchoResult r = echo(keywordLine(c.words));
        // Also shows that no word was left over: without DEBUG an unrecognised word stops the run,
        // as "ITER 0SCF" does in the refusal table.
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(withoutTimeLines(r.lines), c.expected);
    }
}

// The keyword-file request of the third line is removed without a line; that of the first
// lines is explained.
TEST(Wrtkey, SetupInTheThirdLineIsSilent) {
    // Each piece is padded to 80 columns, so " SETUP" starts at column 161, the first column of
    // the third line. Without the padding it would fall in the first line and be explained.
    const std::string first = padRight(" 0SCF", 80);
    const std::string second = padRight(" +", 80);
    const EchoResult third = echo(FixedText<KEYWORD_LENGTH>(first + second + " SETUP"));
    EXPECT_EQ(third.status, -1);
    EXPECT_EQ(withoutTimeLines(third.lines), Lines{" *  0SCF     - AFTER READING AND PRINTING DATA, STOP"});
    // keywordLine puts the word at column 2, inside the first line, so here the same request gets
    // its explanation.
    const EchoResult inFirst = echo(keywordLine("SETUP"));
    EXPECT_EQ(inFirst.status, -1);
    EXPECT_EQ(withoutTimeLines(inFirst.lines), Lines{" *  SETUP    - EXTRA KEYWORDS TO BE READ FROM FILE SETUP"});
}

// The echoed line repeats the number with the unit the user gave, while TIMDMP.timeLeft is kept in
// seconds; each row checks both. T=1.5D prints 1.5 DAYS and stores 1.5 * 86400 = 129600.
TEST(Wrtkey, TimeLimitUnitsAndInheritance) {
    struct Case {
        const char* name;
        const char* words;
        int job;
        // Stands for what an earlier job left in TIMDMP. With no T= keyword, job 1 discards it (55
        // becomes 3600) and job 2 keeps it (123.4 stays).
        double timeBefore;
        std::string line;
        double timeLeft;
    };
    const Case cases[] = {
        {"hours", "T=2H", 1, 0.0, " *   T=      - A TIME OF     2.0 HOURS   REQUESTED", 7200.0},
        {"seconds", "T=90", 1, 0.0, " *   T=      - A TIME OF    90.0 SECONDS REQUESTED", 90.0},
        {"days", "T=1.5D", 1, 0.0, " *   T=      - A TIME OF     1.5 DAYS    REQUESTED", 129600.0},
        {"minutes", "T=10M", 1, 0.0, " *   T=      - A TIME OF    10.0 MINUTES REQUESTED", 600.0},
        {"large number in exponent form", "T=200000", 1, 0.0,
         " *   T=      - A TIME OF  0.200E+06 SECONDS REQUESTED", 200000.0},
        {"first job default", "", 1, 55.0, " *   T=      - A TIME OF  3600.0 SECONDS REQUESTED", 3600.0},
        {"later job inherits", "", 2, 123.4, " *   T=      - A TIME OF   123.4 SECONDS REQUESTED", 123.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // TIMDMP is global and outlives each echo, so it is set afresh for every row; otherwise
        // the 200000 seconds of one row would still be there for the next.
        TIMDMP.timeLeft = c.timeBefore;
        const EchoResult r = echo(keywordLine(c.words), c.job);
        // An ASSERT here ends the whole test, not just the row, so the rows after a failing one do
        // not run.
        ASSERT_EQ(r.status, -1);
        ASSERT_GE(r.lines.size(), 1u);
        // The time line comes first in the listing, ahead of any keyword explanation.
        EXPECT_EQ(r.lines[0], c.line);
        EXPECT_DOUBLE_EQ(TIMDMP.timeLeft, c.timeLeft);
    }
    // Cleared so that the 1800 seconds checked below (30 * 60) can only come from DUMP=30M.
    TIMDMP.dumpInterval = 0.0;
    const EchoResult dump = echo(keywordLine("DUMP=30M"));
    ASSERT_EQ(dump.lines.size(), 2u);
    EXPECT_EQ(dump.lines[1], " *  DUMP=N   - RESTART FILE WRITTEN EVERY    30.0 MINUTES");
    EXPECT_DOUBLE_EQ(TIMDMP.dumpInterval, 1800.0);
    // Relies on the echo just above, which left 1800 in TIMDMP.dumpInterval. Job 2 has no DUMP
    // keyword and inherits it. Only the seconds are kept, not the unit, so the line now reads
    // 1800.0 SECONDS instead of 30.0 MINUTES.
    const EchoResult kept = echo(keywordLine("0SCF"), 2);
    ASSERT_GE(kept.lines.size(), 2u);
    EXPECT_EQ(kept.lines[1], " *  DUMP=N   - RESTART FILE WRITTEN EVERY  1800.0 SECONDS");
}

// Builds the end of the listing for refusals that close with the abandonment message. Every
// message takes three lines, two empty and one indented by ten columns, and the closing takes
// three more, so two messages make a tail of nine lines.
Lines abandoned(std::initializer_list<const char*> lines) {
    Lines out;
    for (const char* l : lines) {
        out.insert(out.end(), {"", "", std::string(10, ' ') + l});
    }
    out.insert(out.end(), {"", "", "           CALCULATION ABANDONED, SORRY!"});
    return out;
}

// Only the end of the listing is compared, since explanation lines for words accepted before the
// refusal may stand above it.
TEST(Wrtkey, RefusalsStopTheRunWithTheirLines) {
    const std::string ten(10, ' ');
    struct Case {
        const char* name;
        const char* words;
        Lines tail;  // the last lines of the listing
    };
    // Refusals end in different ways: some through the abandoned() layout, others with their own
    // message as the last line. ROT=2 alone lands among the unrecognised words, although the same
    // word is accepted next to THERMO in the explanation table.
    const Case cases[] = {
        {"UHF with C.I.", "UHF C.I.=2", abandoned({" UHF USED WITH EITHER BIRAD, EXCITED OR C.I. ", " IMPOSSIBLE OPTION REQUESTED,"})},
        {"UHF with BIRAD", "UHF BIRAD", abandoned({" UHF USED WITH EITHER BIRAD, EXCITED OR C.I. ", " IMPOSSIBLE OPTION REQUESTED,"})},
        {"EXCITED with TRIPLET", "EXCITED TRIPLET", abandoned({" EXCITED USED WITH TRIPLET", " IMPOSSIBLE OPTION REQUESTED,"})},
        {"T-PRIO without DRC", "T-PRIO", abandoned({"T-PRIO AND NO DRC", " IMPOSSIBLE OPTION REQUESTED,"})},
        {"two methods", "AM1 PM3", abandoned({" ONLY ONE OF MINDO, MNDO, AM1 AND PM3 ALLOWED", " IMPOSSIBLE OPTION REQUESTED,"})},
        {"MNDO counts as a method", "MNDO MINDO/3", abandoned({" ONLY ONE OF MINDO, MNDO, AM1 AND PM3 ALLOWED", " IMPOSSIBLE OPTION REQUESTED,"})},
        {"RMAT without GROUP", "RMAT", {"", "", ten + "RMAT MUST BE SPECIFIED WITH GROUP"}},
        {"NODEGEN without GROUP", "NODEGEN", {"", "", ten + "NODEGEN MUST BE SPECIFIED WITH GROUP"}},
        {"THERMO without ROT", "THERMO", {"", "", ten + " YOU MUST SUPPLY THE SYMMETRY NUMBER \"ROT\""}},
        {"FORCE with IRC=", "FORCE IRC=1",
         {"", "", ten + "MORE THAN ONE GEOMETRY OPTION HAS BEEN SPECIFIED", ten + "CONFLICT MUST BE RESOLVED BEFORE JOB WILL RUN"}},
        {"1SCF with SADDLE", "1SCF SADDLE",
         {"", "", ten + "MORE THAN ONE GEOMETRY OPTION HAS BEEN SPECIFIED", ten + "CONFLICT MUST BE RESOLVED BEFORE JOB WILL RUN"}},
        {"MULLIK with UHF", "MULLIK UHF", {" MULLIKEN POPULATION NOT AVAILABLE WITH UHF"}},
        {"unrecognised word", "ITER 0SCF",
         {"", "", "", ten + "UNRECOGNIZED KEY-WORDS: ( ITER )", "", "", "", ten + "CALCULATION STOPPED TO AVOID WASTING TIME.",
          "", "", "", ten + "IF THESE ARE DEBUG KEYWORDS, ADD THE KEYWORD \"DEBUG\""}},
        {"ROT without THERMO is unrecognised", "ROT=2",
         {"", "", "", ten + "UNRECOGNIZED KEY-WORDS: ( ROT=2 )", "", "", "", ten + "CALCULATION STOPPED TO AVOID WASTING TIME.",
          "", "", "", ten + "IF THESE ARE DEBUG KEYWORDS, ADD THE KEYWORD \"DEBUG\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EchoResult r = echo(keywordLine(c.words));
        EXPECT_EQ(r.status, STATUS_ERROR);
        // Guards the iterator arithmetic below: with fewer lines than the tail, end() minus its
        // size would point before the start of the vector.
        ASSERT_GE(r.lines.size(), c.tail.size());
        // The size is unsigned; the cast gives the signed offset that iterator subtraction works
        // with.
        EXPECT_EQ(Lines(r.lines.end() - static_cast<long>(c.tail.size()), r.lines.end()), c.tail);
    }
}

}  // namespace
}  // namespace quorb
