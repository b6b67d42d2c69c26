/*
 * Turns a vote draft into JSON and back. toJson builds the object, and toJsonText writes that
 * object out as text in a fixed member order, because QJsonObject sorts its keys and forgets the
 * order they were given in. fromJson goes the other way: it starts from a default draft and
 * overwrites it member by member, so a missing member mostly leaves a default behind. Only a
 * malformed turnout percentage or list makes it throw; wrong types elsewhere are converted,
 * replaced or skipped.
 */
#include "features/voting/models/vote_draft.h"

#include "core/platform/clock.h"
#include "core/time/association_time.h"
#include "features/voting/models/voting_models.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kelmar::voting {

namespace {

// The reading of the association's clock `hours` from now, to the minute.
zones::WallClockReading hoursFromNow(int hours) {
    // The hours are added to the instant before it becomes a clock reading, so a change of the
    // zone's offset in between shows in the result. With a steady offset, 10:17:42 and 2 hours
    // give 12:17:00.
    zones::WallClockReading r =
        core::AssociationTime::reading(platform::clock().now().addSecs(hours * 3600));
    r.second = r.microsecond = 0;
    return r;
}

// True only for the JSON boolean true. The comparison includes the type, so the text "true", the
// number 1, null and a missing member all count as false; used for flags that are off by default.
bool isTrue(const QJsonObject &json, const char *key) {
    return json.value(key) == QJsonValue(true);
}
// The mirror of isTrue for flags that are on by default: only a stored boolean false switches them
// off, so a draft without the member keeps the rule in force.
bool notFalse(const QJsonObject &json, const char *key) {
    return json.value(key) != QJsonValue(false);
}

// The fallback replaces a missing or null member, but not an empty text: a category stored as ""
// stays "" and does not become "Governance".
QString textOf(const QJsonObject &json, const char *key, const QString &fallback = {}) {
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    // Texts return here because readText would swap an empty one for the fallback. Numbers and
    // booleans go on to it and become text; lists and objects end as the fallback.
    if (v.isString())
        return v.toString();
    return readText(v, fallback);
}

// Keeps "no value" apart from "empty value": a missing or null member gives nullopt, while a
// stored "" gives an optional holding an empty text. optionalJson writes the two apart again, so
// the difference survives a round trip.
std::optional<QString> optionalTextOf(const QJsonObject &json, const char *key) {
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return textOf(json, key);
}

// An absent text becomes an explicit null, so the key is still present in the written draft;
// optionalTextOf reads that null back as nullopt.
QJsonValue optionalJson(const std::optional<QString> &text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// A list member: missing or null is empty; anything but an array fails the read.
QJsonArray arrayOf(const QJsonObject &json, const char *key) {
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        throw std::runtime_error(std::string("Expected a list for ") + key);
    return v.toArray();
}

// An empty result tells fromJson to keep the start or end the constructor chose, so an unusable
// time does not fail the read.
std::optional<zones::WallClockReading> readingOf(const QJsonObject &json, const char *key) {
    const QJsonValue v = json.value(key);
    return v.isString() ? zones::_parseStoredWallClock(v.toString()) : std::nullopt;
}

// One JSON value as text; objects with their members in `order` (nested objects of arrays in
// `nested`).
QByteArray scalarText(const QJsonValue &v) {
    // QJsonDocument takes only an array or an object at its top level, so the value is wrapped in
    // an array and the two brackets are cut off: ["a"] becomes "a" with its quotes. Qt thereby
    // does all the escaping.
    const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// Writes exactly the members named in `order`; a member of the object that is not named there is
// left out without notice.
QByteArray objectText(const QJsonObject &o, const QStringList &order) {
    QByteArray out = "{";
    for (const QString &key : order) {
        // The text starts as one brace, so a length above 1 means a member has already been
        // written and a comma is due. The array and draft writers use the same test.
        if (out.size() > 1)
            out += ',';
        out += scalarText(key) + ':' + scalarText(o.value(key));
    }
    return out + '}';
}

QByteArray arrayOfObjectsText(const QJsonArray &a, const QStringList &order) {
    QByteArray out = "[";
    for (const QJsonValue &v : a) {
        if (out.size() > 1)
            out += ',';
        out += objectText(v.toObject(), order);
    }
    return out + ']';
}

const QStringList &draftMemberOrder() {
    // This list decides both the order and the content of toJsonText. A member added to toJson has
    // to be added here too, or it never reaches the text and fromJson later falls back to its
    // default.
    static const QStringList order{"title",
                                   "description",
                                   "type",
                                   "category",
                                   "startAt",
                                   "endAt",
                                   "timezone",
                                   "linkedMeetingId",
                                   "linkedMeetingTitle",
                                   "linkedAgendaItemId",
                                   "linkedAgendaItemTitle",
                                   "audience",
                                   "optionMode",
                                   "voteMethod",
                                   "isAnonymous",
                                   "oneVotePerMember",
                                   "allowVoteEditing",
                                   "quorumRequired",
                                   "minimumTurnoutPercent",
                                   "resultVisibility",
                                   "reminderSchedule",
                                   "coverImageUrl",
                                   "adminNotes",
                                   "publishImmediately",
                                   "requiresActiveMembership",
                                   "requiresAttendance",
                                   "requiresDuesCompliance",
                                   "requiresBranchEligibility",
                                   "selectedMemberIds",
                                   "options",
                                   "candidates"};
    return order;
}

} // namespace

QByteArray VoteDraft::toJsonText() const {
    const QJsonObject json = toJson();
    QByteArray out = "{";
    for (const QString &key : draftMemberOrder()) {
        if (out.size() > 1)
            out += ',';
        out += scalarText(key) + ':';
        // These two lists hold objects, whose members also need a fixed order, so they are written
        // member by member. The remaining values are scalars, or the plain id list whose order an
        // array already keeps, and scalarText can write them whole.
        if (key == QLatin1String("options"))
            out += arrayOfObjectsText(json.value(key).toArray(), {"label", "description"});
        else if (key == QLatin1String("candidates"))
            out +=
                arrayOfObjectsText(json.value(key).toArray(),
                                   {"name", "positionTitle", "shortBio", "statement", "avatarUrl"});
        else
            out += scalarText(json.value(key));
    }
    return out + '}';
}

// Writes the reading as it stands, with no zone or offset in the text; the zone travels separately
// in the draft's "timezone" member.
QString draftDateTimeText(const zones::WallClockReading &t) {
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                       .arg(t.year, 4, 10, QLatin1Char('0'))
                       .arg(t.month, 2, 10, QLatin1Char('0'))
                       .arg(t.day, 2, 10, QLatin1Char('0'))
                       .arg(t.hour, 2, 10, QLatin1Char('0'))
                       .arg(t.minute, 2, 10, QLatin1Char('0'))
                       .arg(t.second, 2, 10, QLatin1Char('0'))
                       .arg(t.microsecond / 1000, 3, 10, QLatin1Char('0'));
    // The last three digits follow the milliseconds directly: 250000 microseconds end in ".250",
    // and 250400 end in ".250400". Both parts are padded to three digits, so 5 microseconds give
    // ".000005".
    if (t.microsecond % 1000 != 0)
        text += QStringLiteral("%1").arg(t.microsecond % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

QJsonObject VoteDraftOption::toJson() const {
    return {{"label", label}, {"description", description}};
}

VoteDraftOption VoteDraftOption::fromJson(const QJsonObject &json) {
    return {textOf(json, "label"), textOf(json, "description")};
}

QJsonObject VoteDraftCandidate::toJson() const {
    return {{"name", name},
            {"positionTitle", positionTitle},
            {"shortBio", shortBio},
            {"statement", statement},
            {"avatarUrl", avatarUrl}};
}

VoteDraftCandidate VoteDraftCandidate::fromJson(const QJsonObject &json) {
    return {textOf(json, "name"), textOf(json, "positionTitle"), textOf(json, "shortBio"),
            textOf(json, "statement"), textOf(json, "avatarUrl")};
}

VoteDraft::VoteDraft()
    : startAt(hoursFromNow(2))
    , endAt(hoursFromNow(48))
    , timezone(core::AssociationTime::zoneId()) {}

QJsonObject VoteDraft::toJson() const {
    QJsonArray memberIds, optionList, candidateList;
    for (const QString &id : selectedMemberIds)
        memberIds.append(id);
    for (const VoteDraftOption &o : options)
        optionList.append(o.toJson());
    for (const VoteDraftCandidate &c : candidates)
        candidateList.append(c.toJson());
    // Enum values are stored by name, not by number, so reordering an enum together with its name
    // list leaves stored drafts readable. Renaming a value does not: the old name would be read as
    // the default.
    return {{"title", title},
            {"description", description},
            {"type", voteName(type)},
            {"category", category},
            {"startAt", draftDateTimeText(startAt)},
            {"endAt", draftDateTimeText(endAt)},
            {"timezone", timezone},
            {"linkedMeetingId", optionalJson(linkedMeetingId)},
            {"linkedMeetingTitle", optionalJson(linkedMeetingTitle)},
            {"linkedAgendaItemId", optionalJson(linkedAgendaItemId)},
            {"linkedAgendaItemTitle", optionalJson(linkedAgendaItemTitle)},
            {"audience", voteName(audience)},
            {"optionMode", voteName(optionMode)},
            {"voteMethod", voteName(voteMethod)},
            {"isAnonymous", isAnonymous},
            {"oneVotePerMember", oneVotePerMember},
            {"allowVoteEditing", allowVoteEditing},
            {"quorumRequired", quorumRequired},
            {"minimumTurnoutPercent", minimumTurnoutPercent},
            {"resultVisibility", voteName(resultVisibility)},
            {"reminderSchedule", voteName(reminderSchedule)},
            {"coverImageUrl", coverImageUrl},
            {"adminNotes", adminNotes},
            {"publishImmediately", publishImmediately},
            {"requiresActiveMembership", requiresActiveMembership},
            {"requiresAttendance", requiresAttendance},
            {"requiresDuesCompliance", requiresDuesCompliance},
            {"requiresBranchEligibility", requiresBranchEligibility},
            {"selectedMemberIds", memberIds},
            {"options", optionList},
            {"candidates", candidateList}};
}

// Each member is read independently of the others; nothing here checks that the end follows the
// start or that the linked meeting's id and title belong together.
VoteDraft VoteDraft::fromJson(const QJsonObject &json) {
    VoteDraft d;
    d.title = textOf(json, "title");
    d.description = textOf(json, "description");
    d.type = readVoteValue<VoteType>(json.value("type"));
    d.category = textOf(json, "category", QStringLiteral("Governance"));
    if (const auto start = readingOf(json, "startAt"))
        d.startAt = *start;
    if (const auto end = readingOf(json, "endAt"))
        d.endAt = *end;
    // The fallback is the association's zone, set by the constructor, which is also the zone the
    // default start and end were read in.
    d.timezone = textOf(json, "timezone", d.timezone);
    d.linkedMeetingId = optionalTextOf(json, "linkedMeetingId");
    d.linkedMeetingTitle = optionalTextOf(json, "linkedMeetingTitle");
    d.linkedAgendaItemId = optionalTextOf(json, "linkedAgendaItemId");
    d.linkedAgendaItemTitle = optionalTextOf(json, "linkedAgendaItemTitle");
    d.audience = readVoteValue<VoteAudience>(json.value("audience"));
    d.optionMode = readVoteValue<VoteOptionMode>(json.value("optionMode"));
    d.voteMethod = readVoteValue<VoteMethod>(json.value("voteMethod"));
    d.isAnonymous = isTrue(json, "isAnonymous");
    d.oneVotePerMember = notFalse(json, "oneVotePerMember");
    d.allowVoteEditing = isTrue(json, "allowVoteEditing");
    d.quorumRequired = isTrue(json, "quorumRequired");
    // Missing or null gives 50, the same default as the field's own. A fraction such as 12.5 or a
    // text such as "50" throws, and the whole draft is then not returned.
    d.minimumTurnoutPercent =
        readStrictInteger(json.value("minimumTurnoutPercent"), 50, "minimumTurnoutPercent");
    d.resultVisibility = readVoteValue<VoteResultVisibility>(json.value("resultVisibility"));
    d.reminderSchedule = readVoteValue<VoteReminderSchedule>(json.value("reminderSchedule"));
    d.coverImageUrl = textOf(json, "coverImageUrl");
    d.adminNotes = textOf(json, "adminNotes");
    d.publishImmediately = isTrue(json, "publishImmediately");
    d.requiresActiveMembership = notFalse(json, "requiresActiveMembership");
    d.requiresAttendance = isTrue(json, "requiresAttendance");
    d.requiresDuesCompliance = isTrue(json, "requiresDuesCompliance");
    d.requiresBranchEligibility = isTrue(json, "requiresBranchEligibility");
    for (const QJsonValue &v : arrayOf(json, "selectedMemberIds"))
        d.selectedMemberIds << (v.isString() ? v.toString() : readText(v));
    // Entries that are not objects are skipped and the rest keep their order, so a damaged entry
    // costs only itself, whereas a damaged list makes arrayOf throw.
    for (const QJsonValue &v : arrayOf(json, "options"))
        if (v.isObject())
            d.options << VoteDraftOption::fromJson(v.toObject());
    for (const QJsonValue &v : arrayOf(json, "candidates"))
        if (v.isObject())
            d.candidates << VoteDraftCandidate::fromJson(v.toObject());
    return d;
}

} // namespace kelmar::voting
