// The review of the section table: the numbers of the sections shown read-only, fifteen to a
// page, with corrections of single sections typed again through prompts.
#ifndef ENTRY_SCREENS_SECTION_REVIEW_H_
#define ENTRY_SCREENS_SECTION_REVIEW_H_

#include "entry/screen/screen.h"
#include "entry/screens/network_entry.h"

namespace netin {

constexpr int kSectionsPerReviewPage = 15;

// Shows sections 1 .. sectionCount (at most 300) page by page under the title (first page
// only) and the heading, and asks on each page for the number of a row to correct. 0 (or an
// empty answer) passes the page; a row number m, rounded, asks for the six numbers of slot m
// (start, end, length, load value, diameter flag, pipe-size number) and shows the page again
// without the title. A number above sectionCount up to 300 changes a slot that is not saved;
// below 0 or above 300 it names no slot: a message on row 25 and the question again. Changes
// only the numeric section arrays, never the texts of the grid. Ends on a cleared screen.
void reviewSections(Screen& screen, NetworkEntry& entry);

}  // namespace netin

#endif  // ENTRY_SCREENS_SECTION_REVIEW_H_
