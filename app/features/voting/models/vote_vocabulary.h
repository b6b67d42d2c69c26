// The closed vocabularies of votes. Each value is stored as its name exactly; reading compares
// a stored text with the names in order and takes the first exact match, and anything else
// (missing, not text, another spelling) gives the vocabulary's default, never an error.
#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace kelmar::voting {

enum class VoteType {
    quickPoll,
    formalVote,
    leadershipElection,
    referendum,
    budgetApproval,
    motionVote,
    opinionSurvey
};
enum class VoteStatus { draft, scheduled, active, closed, archived, cancelled };
enum class VoteOptionMode { yesNoAbstain, singleChoice, multipleChoice, rankedChoice, custom };
enum class VoteMethod { standard, singleWinner, multipleWinners, rankedChoice, topNCandidates };
enum class VoteAudience { allMembers, executivesOnly, committeeMembers, selectedMembers };
enum class VoteResultVisibility { visibleImmediately, visibleAfterClose, adminOnly };
enum class VoteReminderSchedule {
    none,
    instantly,
    oneDayBefore,
    oneHourBefore,
    closingSoon,
    custom
};

// Names, labels and descriptions by position; `fallback` is the default of reading.
template<class E> struct VoteVocabulary;

#define KELMAR_VOTE_VOCABULARY(E, FALLBACK)                                                        \
    template<> struct VoteVocabulary<E> {                                                          \
        static const QStringList &names();                                                         \
        static const QStringList &labels();                                                        \
        static const QStringList &descriptions();                                                  \
        static constexpr E fallback = FALLBACK;                                                    \
    };
KELMAR_VOTE_VOCABULARY(VoteType, VoteType::quickPoll)
KELMAR_VOTE_VOCABULARY(VoteStatus, VoteStatus::draft)
KELMAR_VOTE_VOCABULARY(VoteOptionMode, VoteOptionMode::yesNoAbstain)
KELMAR_VOTE_VOCABULARY(VoteMethod, VoteMethod::standard)
KELMAR_VOTE_VOCABULARY(VoteAudience, VoteAudience::allMembers)
KELMAR_VOTE_VOCABULARY(VoteResultVisibility, VoteResultVisibility::visibleAfterClose)
KELMAR_VOTE_VOCABULARY(VoteReminderSchedule, VoteReminderSchedule::oneDayBefore)
#undef KELMAR_VOTE_VOCABULARY

template<class E> QString voteName(E value) {
    return VoteVocabulary<E>::names().value(int(value));
}
template<class E> QString voteLabel(E value) {
    return VoteVocabulary<E>::labels().value(int(value));
}
template<class E> QString voteDescription(E value) {
    return VoteVocabulary<E>::descriptions().value(int(value));
}
template<class E> QList<E> voteValues() {
    QList<E> all;
    for (int i = 0; i < VoteVocabulary<E>::names().size(); ++i)
        all << E(i);
    return all;
}
// A stored value: text matching a name exactly, else the default.
template<class E> E readVoteValue(const QJsonValue &stored) {
    const int index =
        stored.isString() ? VoteVocabulary<E>::names().indexOf(stored.toString()) : -1;
    return index < 0 ? VoteVocabulary<E>::fallback : E(index);
}

} // namespace kelmar::voting
