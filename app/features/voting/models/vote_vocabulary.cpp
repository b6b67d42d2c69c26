/*
 * Supplies the texts behind the vote enums: the names that are stored and the labels and
 * descriptions that are shown. Each list is matched to its enum purely by position, since the
 * header's templates use the enum's number as an index and turn a found index back into a value.
 * Every list must therefore follow the order of its enum's declaration. Names and labels are free
 * to differ, as "opinionSurvey" and "Opinion Poll" do, so a label can be reworded without touching
 * stored data, but a name cannot.
 */
#include "features/voting/models/vote_vocabulary.h"
#include "features/voting/models/vote_tab.h"

namespace kelmar::voting {

// Defines the three accessors of one vocabulary. Each list is passed inside parentheses, which
// keep its commas from splitting it into several macro arguments and then serve as the initializer
// of the static list. The lists are built on first use and live until the program ends, so
// returning references is sound. A vocabulary given ({}) has no descriptions, and voteDescription
// then yields an empty text for it.
#define KELMAR_VOTE_TEXTS(E, NAMES, LABELS, DESCRIPTIONS)                                          \
    const QStringList &VoteVocabulary<E>::names() {                                                \
        static const QStringList list NAMES;                                                       \
        return list;                                                                               \
    }                                                                                              \
    const QStringList &VoteVocabulary<E>::labels() {                                               \
        static const QStringList list LABELS;                                                      \
        return list;                                                                               \
    }                                                                                              \
    const QStringList &VoteVocabulary<E>::descriptions() {                                         \
        static const QStringList list DESCRIPTIONS;                                                \
        return list;                                                                               \
    }

// clang-format off
KELMAR_VOTE_TEXTS(VoteType,
    ({"quickPoll", "formalVote", "leadershipElection", "referendum", "budgetApproval",
      "motionVote", "opinionSurvey"}),
    ({"Quick Poll", "Formal Vote", "Leadership Election", "Referendum", "Budget Approval",
      "Motion Vote", "Opinion Poll"}),
    ({"Fast pulse check for member sentiment.",
      "Structured decision with clear governance trail.",
      "Candidate-based leadership selection.",
      "Association-wide decision on a key proposal.",
      "Approve financial plans and allocations.",
      "Vote on a motion raised for action.",
      "Gather nuanced feedback before final decisions."}))
KELMAR_VOTE_TEXTS(VoteStatus,
    ({"draft", "scheduled", "active", "closed", "archived", "cancelled"}),
    ({"Draft", "Scheduled", "Active", "Closed", "Archived", "Cancelled"}),
    ({}))
KELMAR_VOTE_TEXTS(VoteOptionMode,
    ({"yesNoAbstain", "singleChoice", "multipleChoice", "rankedChoice", "custom"}),
    ({"Yes / No / Abstain", "Single choice", "Multiple choice", "Ranked choice",
      "Custom options"}),
    ({"Vote yes, no, or abstain.", "Choose one option.", "Choose multiple options.",
      "Rank options by preference.", "Add custom options."}))
KELMAR_VOTE_TEXTS(VoteMethod,
    ({"standard", "singleWinner", "multipleWinners", "rankedChoice", "topNCandidates"}),
    ({"Standard", "Single winner", "Multiple winners", "Ranked choice", "Top N winners"}),
    ({"Standard election voting.", "One winner selected.", "Multiple winners selected.",
      "Preference ranking.", "Top N candidates win."}))
KELMAR_VOTE_TEXTS(VoteAudience,
    ({"allMembers", "executivesOnly", "committeeMembers", "selectedMembers"}),
    ({"All members", "Executives only", "Committee members", "Selected members"}),
    ({"Everyone in the association can vote.", "Only executive role holders can vote.",
      "Only committee-level members can vote.", "Only hand-picked members can vote."}))
KELMAR_VOTE_TEXTS(VoteResultVisibility,
    ({"visibleImmediately", "visibleAfterClose", "adminOnly"}),
    ({"Visible immediately", "Visible after close", "Admin only"}),
    ({"Show results as votes come in.", "Show results after voting ends.",
      "Only admins can see results."}))
KELMAR_VOTE_TEXTS(VoteReminderSchedule,
    ({"none", "instantly", "oneDayBefore", "oneHourBefore", "closingSoon", "custom"}),
    ({"None", "Immediately", "1 day before", "1 hour before", "Closing soon", "Custom"}),
    ({}))
// clang-format on
#undef KELMAR_VOTE_TEXTS

QString voteTabLabel(VoteTab tab) {
    // The order follows VoteTab, whose number is the index: VoteTab::drafts is 4 and gives
    // "Drafts". A tab inserted into the enum needs its label at the same place; value() returns an
    // empty text for an index past the end.
    static const QStringList labels{"All",    "Polls",     "Votes",  "Elections", "Drafts",
                                    "Active", "Scheduled", "Closed", "Archived"};
    return labels.value(int(tab));
}

} // namespace kelmar::voting
