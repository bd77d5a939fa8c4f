// REFER: prints the reference line of the parameters of every element present for the chosen
// method, and stops the run when an element has no parameters or when AM1 is mixed with MNDO
// parameters without "PARASOK". Writes REFS (entries 99 and 100 of the method's column).
// Reads KEYWRD, MOLKST.
#include <string>

#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/stop.hpp"
#include "electronic/partab.hpp"

namespace quorb {

void REFER() {
    const MolkstRecord& mol = MOLKST;
    RefsRecord& refs = REFS;

    int column = 1;
    if (keyword("PM3"))
        column = 4;
    else if (keyword("AM1"))
        column = 3;
    else if (keyword("MINDO"))
        column = 2;
    refs.referenceText(DUMMY_ATOM, column).assign(" DUMMY ATOMS ARE USED; THESE DO NOT AFFECT THE CALCULATION");
    refs.referenceText(100, column).assign("");

    bool present[CAPPED_BOND + 1] = {};
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int el = mol.realAtomElement(ia);
        if (el >= 1 && el <= CAPPED_BOND) present[el] = true;
    }

    bool mixedMethodFlag = false;
    bool missing = false;
    for (int el = 1; el <= CAPPED_BOND; ++el) {
        if (!present[el]) continue;
        const FixedText<REFERENCE_LENGTH>& line = refs.referenceText(el, column);
        if (column == 3 && el < DUMMY_ATOM && line.has("MNDO")) mixedMethodFlag = true;
        if (line(1) == ' ') {
            listing().line(line.view());
        } else {
            listing().line(" DATA ARE NOT AVAILABLE FOR ELEMENT NO." + I(el, 3));
            missing = true;
        }
    }

    if (mixedMethodFlag && !keyword("PARASOK"))
        stopWithLines({"", "", "", "", "", X(10) + "SOME ELEMENTS HAVE BEEN SPECIFIED FOR WHICH ONLY MNDO",
                       X(10) + "PARAMETERS ARE AVAILABLE.  SUCH MIXTURES OF METHODS ARE",
                       X(10) + "VERY RISKY AND HAVE NOT BEEN FULLY TESTED.  IF YOU FEEL",
                       X(10) + "THE RISK IS WORTH WHILE - CHECK THE MANUAL FIRST - THEN",
                       X(10) + "SPECIFY \"PARASOK\" IN THE KEYWORDS"});
    if (missing)
        stopWithLines({"", "", "", "", "", X(10) + "SOME ELEMENTS HAVE BEEN SPECIFIED FOR WHICH",
                       X(10) + "NO PARAMETERS ARE AVAILABLE.  CALCULATION STOPPED."});
}

}  // namespace quorb
