/*
 * Turns the key/value pairs of a query string into a RestQuery. parse() picks a parser by the key:
 * select lists and logic trees are read recursively, other keys end as ordering, limits or single
 * filters, stored under the embed path that precedes the last dot of the key. Lists are cut by
 * splitTopLevel(), which respects quotes and brackets, and column references go through
 * parseField(). Text that does not parse throws a RestError, and outer parsers often catch an
 * inner one to throw it again under the name of their own parameter. Names are checked for their
 * syntax here, not against the schema.
 */
#include "rest/rest_query_parser.h"

#include "rest/rest_error.h"

namespace kelmar::backend {

namespace {

const QSet<QString> kOperators{"eq",    "neq",    "gt", "gte", "lt", "lte", "like", "ilike",
                               "match", "imatch", "is", "in",  "cs", "cd",  "ov",   "isdistinct"};
// Operators that may carry (any) or (all), as in eq(any).{1,2}. Each of them must also be in
// kOperators, since parseFilter() tests the bare operator against that set afterwards.
const QSet<QString> kQuantifiable{"eq",  "neq",  "gt",    "gte",   "lt",
                                  "lte", "like", "ilike", "match", "imatch"};

// Refuses the empty name and characters that have a meaning in the query grammar. parseField()
// calls it after unquote(), so quoting a column name does not let a dot or comma through.
bool isPlainName(const QString &s) {
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        if (c == '(' || c == ')' || c == ',' || c == ':' || c == '!' || c == '"' || c == '.')
            return false;
    }
    return true;
}

// Removes surrounding double quotes and backslash escapes of a quoted value.
QString unquote(const QString &s) {
    // The size test keeps a lone quote, which both starts and ends with one, from being taken for
    // a quoted value.
    if (s.size() < 2 || !s.startsWith('"') || !s.endsWith('"'))
        return s;
    QString out;
    out.reserve(s.size());
    for (int i = 1; i < s.size() - 1; ++i) {
        // The bound leaves out the closing quote, so a backslash directly before it stays as text,
        // while an escaped quote further inside loses its backslash.
        if (s[i] == '\\' && i + 1 < s.size() - 1) {
            out += s[++i];
            continue;
        }
        out += s[i];
    }
    return out;
}

// toLongLong() fails on empty text, fractions and numbers beyond 64 bits, so these are refused
// along with negative ones. Zero is accepted.
qint64 parseCount(const QString &what, const QString &value) {
    bool ok = false;
    const qint64 n = value.trimmed().toLongLong(&ok);
    if (!ok || n < 0)
        throw parseError(what, value, QStringLiteral("expecting a non-negative integer"));
    return n;
}

} // namespace

// Cuts at separators outside quotes and brackets: a,b(c,d),"e,f" gives a, then b(c,d), then "e,f"
// with its quotes still on, so callers unquote the parts themselves. Empty text gives one empty
// part and a trailing separator adds another, which callers have to refuse or handle.
QStringList RestQueryParser::splitTopLevel(const QString &text, QChar sep) {
    QStringList parts;
    QString current;
    int depth = 0;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            current += c;
            if (c == '\\' && i + 1 < text.size()) {
                // The escaped character is copied together with its backslash, so an escaped quote
                // does not end the quoted stretch and unquote() can still resolve it later.
                current += text[++i];
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '(' || c == '{' || c == '[') {
            ++depth;
        } else if (c == ')' || c == '}' || c == ']') {
            --depth;
        } else if (c == sep && depth == 0) {
            parts.append(current);
            current.clear();
            continue;
        }
        current += c;
    }
    if (quoted || depth != 0)
        throw parseError(QStringLiteral("parameter"), text,
                         QStringLiteral("unbalanced quotes or parentheses"));
    parts.append(current);
    return parts;
}

// Splits a column reference at its arrows: data->a->>b gives the name data, a step a that stays
// JSON and a step b read as text. The name must be plain, but keys may hold other characters, as
// JSON keys are free text.
RestField RestQueryParser::parseField(const QString &raw) {
    const QString text = raw.trimmed();
    RestField f;
    int pos = int(text.indexOf(QLatin1String("->")));
    f.name = unquote((pos < 0 ? text : text.left(pos)).trimmed());
    while (pos >= 0) {
        RestField::Step step;
        int start = pos + 2;
        // Both arrows begin with the same two characters; a further > makes it the text form and
        // must be skipped, or it would become part of the key.
        if (start < text.size() && text[start] == '>') {
            step.asText = true;
            ++start;
        }
        const int next = int(text.indexOf(QLatin1String("->"), start));
        step.key = unquote(text.mid(start, next < 0 ? -1 : next - start).trimmed());
        // Catches a trailing arrow, as in data->, and two arrows with nothing between them.
        if (step.key.isEmpty())
            throw parseError(QStringLiteral("field"), text, QStringLiteral("empty JSON key"));
        f.path.append(step);
        pos = next;
    }
    if (!isPlainName(f.name) && f.name != QLatin1String("*"))
        throw parseError(QStringLiteral("field"), text, QStringLiteral("unexpected character"));
    return f;
}

// Reads one level of the select tree and calls itself for what stands in the parentheses of an
// embed. For id,owner:users!inner(name) it returns a column id and an embed of users with the
// alias owner, inner set and one child, name. The depth limit bounds the recursion on text that
// the client chooses.
QList<RestSelectItem> RestQueryParser::parseSelect(const QString &text, int depth) {
    if (depth > kMaxEmbedDepth)
        throw RestError(400, QStringLiteral("PGRST100"),
                        QStringLiteral("Embedded resources may be nested at most %1 levels deep")
                            .arg(kMaxEmbedDepth),
                        QStringLiteral("The select parameter nests embeds deeper than that"),
                        QStringLiteral("Ask for the deeper levels in a request of their own"));
    QList<RestSelectItem> items;
    const QString trimmed = text.trimmed();
    // No items is a valid result: at the top level it stands for *, and an embed written users()
    // gets an empty child list.
    if (trimmed.isEmpty())
        return items;
    QStringList parts;
    try {
        parts = splitTopLevel(trimmed, ',');
    } catch (const RestError &) {
        // The message of splitTopLevel() speaks of a plain parameter, so the error is thrown again
        // naming select and quoting its whole text.
        throw parseError(QStringLiteral("select parameter"), text,
                         QStringLiteral("unbalanced quotes or parentheses"));
    }
    for (const QString &rawPart : parts) {
        const QString part = rawPart.trimmed();
        if (part.isEmpty())
            throw parseError(QStringLiteral("select parameter"), text,
                             QStringLiteral("empty item"));
        RestSelectItem item;
        const int paren = int(part.indexOf('('));
        if (part.startsWith(QLatin1String("...")))
            throw parseError(QStringLiteral("select parameter"), text,
                             QStringLiteral("spread embeds are not supported"));
        if (paren >= 0) {
            if (!part.endsWith(')'))
                throw parseError(QStringLiteral("select parameter"), text,
                                 QStringLiteral("unexpected text after \")\""));
            QString head = part.left(paren).trimmed();
            // Drops both parentheses: in users(name) the first is at 5 and the size is 11, so 4
            // characters from position 6 are taken.
            const QString inside = part.mid(paren + 1, part.size() - paren - 2);
            item.kind = RestSelectItem::Kind::Embed;
            const int colon = int(head.indexOf(':'));
            if (colon >= 0) {
                item.alias = head.left(colon).trimmed();
                head = head.mid(colon + 1).trimmed();
                if (!isPlainName(item.alias))
                    throw parseError(QStringLiteral("select parameter"), text,
                                     QStringLiteral("invalid alias"));
            }
            const QStringList bang = head.split('!');
            item.relation = bang[0].trimmed();
            // The words after each ! may come in either order, as in users!fk!inner. If inner and
            // left are both given the later one wins; one other word becomes the hint, and a
            // second one is refused.
            for (int i = 1; i < bang.size(); ++i) {
                const QString h = bang[i].trimmed();
                if (h == QLatin1String("inner"))
                    item.inner = true;
                else if (h == QLatin1String("left"))
                    item.inner = false;
                else if (item.hint.isEmpty() && isPlainName(h))
                    item.hint = h;
                else
                    throw parseError(QStringLiteral("select parameter"), text,
                                     QStringLiteral("invalid embed hint"));
            }
            if (!isPlainName(item.relation))
                throw parseError(QStringLiteral("select parameter"), text,
                                 QStringLiteral("invalid embedded resource name"));
            item.children = parseSelect(inside, depth + 1);
            items.append(item);
            continue;
        }
        QString body = part;
        // The cast has to come off before the alias is looked for, because :: contains the alias
        // separator. From n:total::text this takes text, leaving n:total; without this order
        // total::text would be read as an alias total.
        const int castAt = int(body.lastIndexOf(QLatin1String("::")));
        if (castAt >= 0) {
            item.cast = body.mid(castAt + 2).trimmed().toLower();
            body = body.left(castAt);
            if (item.cast.isEmpty() || !isPlainName(item.cast))
                throw parseError(QStringLiteral("select parameter"), text,
                                 QStringLiteral("invalid cast"));
        }
        const int colon = int(body.indexOf(':'));
        if (colon >= 0) {
            item.alias = body.left(colon).trimmed();
            body = body.mid(colon + 1);
            if (!isPlainName(item.alias))
                throw parseError(QStringLiteral("select parameter"), text,
                                 QStringLiteral("invalid alias"));
        }
        if (body.trimmed() == QLatin1String("*")) {
            if (!item.alias.isEmpty() || !item.cast.isEmpty())
                throw parseError(QStringLiteral("select parameter"), text,
                                 QStringLiteral("\"*\" takes no alias or cast"));
            item.kind = RestSelectItem::Kind::Star;
        } else {
            try {
                item.field = parseField(body);
            } catch (const RestError &) {
                throw parseError(QStringLiteral("select parameter"), text,
                                 QStringLiteral("unexpected character in \"%1\"").arg(part));
            }
        }
        items.append(item);
    }
    return items;
}

// Reads the operator side of a condition: not.eq.5 gives negate, the operator eq and the value 5.
// The caller supplies the field, so the same code serves filters from query keys and leaves of a
// logic tree.
RestCondition RestQueryParser::parseFilter(const RestField &field, const QString &value) {
    RestCondition c;
    c.field = field;
    QString rest = value;
    // Each prefix flips the flag, so not.not.eq.5 equals eq.5.
    while (rest.startsWith(QLatin1String("not."))) {
        c.negate = !c.negate;
        rest = rest.mid(4);
    }
    // Only the first dot separates the operator from its operand, so eq.1.5 keeps the value 1.5.
    const int dot = int(rest.indexOf('.'));
    QString op = dot < 0 ? rest : rest.left(dot);
    const QString operand = dot < 0 ? QString() : rest.mid(dot + 1);
    const int q = int(op.indexOf('('));
    // For eq(any) the parenthesis is at 2 and the size is 7, so 3 characters, any, are taken.
    // Without a closing parenthesis the text stays in op and fails the operator test below.
    if (q >= 0 && op.endsWith(')')) {
        c.quantifier = op.mid(q + 1, op.size() - q - 2);
        op = op.left(q);
        if ((c.quantifier != QLatin1String("any") && c.quantifier != QLatin1String("all")) ||
            !kQuantifiable.contains(op))
            throw parseError(QStringLiteral("filter"), value, QStringLiteral("unknown quantifier"));
    }
    // A dot is required even when nothing follows it: eq. compares with the empty string, while a
    // bare eq is refused.
    if (!kOperators.contains(op) || dot < 0)
        throw parseError(QStringLiteral("filter"), value,
                         QStringLiteral("unknown operator \"%1\"").arg(op));
    c.op = op;
    if (op == QLatin1String("in")) {
        const QString inner = operand.trimmed();
        if (!inner.startsWith('(') || !inner.endsWith(')'))
            throw parseError(QStringLiteral("filter"), value,
                             QStringLiteral("expecting a list in parentheses"));
        const QString body = inner.mid(1, inner.size() - 2);
        // in.() has to give an empty list. Splitting the empty body would return one empty part
        // and so a list holding the empty string.
        if (!body.trimmed().isEmpty()) {
            for (const QString &v : splitTopLevel(body, ','))
                c.list.append(unquote(v.trimmed()));
        }
    } else if (op == QLatin1String("is")) {
        c.value = operand.toLower();
        // A closed set of keywords, compared after lowering the case, so is.NULL is accepted too.
        static const QSet<QString> allowed{"null", "not_null", "true", "false", "unknown"};
        if (!allowed.contains(c.value))
            throw parseError(QStringLiteral("filter"), value,
                             QStringLiteral("expecting null, not_null, true, false or unknown"));
    } else {
        // The operand is kept as written, quotes included; parseLogic() removes them for its own
        // leaves. For any and all just the outer braces are checked here, not the elements.
        c.value = operand;
        if (!c.quantifier.isEmpty() && (!operand.startsWith('{') || !operand.endsWith('}')))
            throw parseError(QStringLiteral("filter"), value,
                             QStringLiteral("expecting a list in braces"));
    }
    return c;
}

// Expects the value with its outer parentheses, as in (age.gt.5,not.or(a.is.null,b.eq.1)), and
// returns one And or Or node with a child for each part. Nested groups recurse with depth raised
// by one, so the limit also bounds the use of the stack.
RestCondition RestQueryParser::parseLogic(const QString &value, bool isAnd, bool negate,
                                          int depth) {
    if (depth > kMaxDepth)
        throw parseError(QStringLiteral("logic tree"), value,
                         QStringLiteral("conditions nested too deeply"));
    const QString text = value.trimmed();
    if (!text.startsWith('(') || !text.endsWith(')'))
        throw parseError(QStringLiteral("logic tree"), value, QStringLiteral("expecting \"(\""));
    RestCondition tree;
    tree.kind = isAnd ? RestCondition::Kind::And : RestCondition::Kind::Or;
    tree.negate = negate;
    QStringList parts;
    try {
        parts = splitTopLevel(text.mid(1, text.size() - 2), ',');
    } catch (const RestError &) {
        throw parseError(QStringLiteral("logic tree"), value,
                         QStringLiteral("unbalanced quotes or parentheses"));
    }
    for (const QString &raw : parts) {
        QString part = raw.trimmed();
        bool neg = false;
        // The prefix is taken off here just for groups. A leaf carries its negation after the
        // field, as in age.not.gt.5, where parseFilter() handles it.
        if (part.startsWith(QLatin1String("not."))) {
            const QString after = part.mid(4);
            if (after.startsWith(QLatin1String("and(")) || after.startsWith(QLatin1String("or("))) {
                neg = true;
                part = after;
            }
        }
        if (part.startsWith(QLatin1String("and(")) || part.startsWith(QLatin1String("or("))) {
            const bool subAnd = part.startsWith(QLatin1String("and("));
            // Cuts the word but leaves its parenthesis, which the nested call requires as the
            // first character.
            tree.children.append(parseLogic(part.mid(subAnd ? 3 : 2), subAnd, neg, depth + 1));
            continue;
        }
        // field.op.value; the field ends at the first '.' outside quotes.
        int dot = -1;
        // Dots inside quotes belong to a JSON key: in data->"a.b".eq.1 the field is data->"a.b"
        // and the filter eq.1.
        bool quoted = false;
        for (int i = 0; i < part.size(); ++i) {
            if (part[i] == '"')
                quoted = !quoted;
            else if (part[i] == '.' && !quoted) {
                dot = i;
                break;
            }
        }
        // Zero is refused as well as -1, because a leading dot would leave the field empty.
        if (dot <= 0)
            throw parseError(QStringLiteral("logic tree"), value,
                             QStringLiteral("expecting field.operator.value in \"%1\"").arg(part));
        RestField field;
        try {
            field = parseField(part.left(dot));
        } catch (const RestError &) {
            throw parseError(QStringLiteral("logic tree"), value,
                             QStringLiteral("invalid field in \"%1\"").arg(part));
        }
        RestCondition leaf;
        try {
            leaf = parseFilter(field, part.mid(dot + 1));
        } catch (const RestError &e) {
            // Keeps the reason found by parseFilter() but quotes the whole tree as the text that
            // failed.
            throw parseError(QStringLiteral("logic tree"), value, e.details);
        }
        // In a tree, quotes shield commas and parentheses from the splitting above, so
        // name.eq."a,b" must end as a,b. The entries of an in list have already been unquoted by
        // parseFilter().
        if (leaf.op != QLatin1String("in"))
            leaf.value = unquote(leaf.value);
        tree.children.append(leaf);
    }
    return tree;
}

// Accepts a column, as in created.desc, or a column of an embed, as in users(name).desc.nullslast.
// An empty text is refused, because the split then yields one empty term.
QList<RestOrderTerm> RestQueryParser::parseOrder(const QString &text) {
    QList<RestOrderTerm> terms;
    QStringList parts;
    try {
        parts = splitTopLevel(text, ',');
    } catch (const RestError &) {
        throw parseError(QStringLiteral("order"), text, QStringLiteral("unbalanced parentheses"));
    }
    for (const QString &raw : parts) {
        QString part = raw.trimmed();
        if (part.isEmpty())
            throw parseError(QStringLiteral("order"), text, QStringLiteral("empty term"));
        RestOrderTerm t;
        QString modifiers;
        const int paren = int(part.indexOf('('));
        if (paren >= 0) {
            const int close = int(part.indexOf(')', paren));
            if (close < 0)
                throw parseError(QStringLiteral("order"), text, QStringLiteral("expecting \")\""));
            t.embed = part.left(paren).trimmed();
            if (!isPlainName(t.embed))
                throw parseError(QStringLiteral("order"), text,
                                 QStringLiteral("invalid embedded resource name"));
            try {
                t.field = parseField(part.mid(paren + 1, close - paren - 1));
            } catch (const RestError &) {
                throw parseError(QStringLiteral("order"), text, QStringLiteral("invalid field"));
            }
            modifiers = part.mid(close + 1);
            if (!modifiers.isEmpty() && !modifiers.startsWith('.'))
                throw parseError(QStringLiteral("order"), text,
                                 QStringLiteral("unexpected text after \")\""));
            // Removes the dot after the parenthesis, so that both forms of a term hand the same
            // kind of text to the loop below.
            modifiers = modifiers.mid(1);
        } else {
            // The split returns at least one element, so bits[0] exists even without modifiers.
            const QStringList bits = part.split('.');
            try {
                t.field = parseField(bits[0]);
            } catch (const RestError &) {
                throw parseError(QStringLiteral("order"), text, QStringLiteral("invalid field"));
            }
            modifiers = bits.mid(1).join('.');
        }
        // Modifiers may come in either order and a later one replaces an earlier one of its kind.
        // With none, the term keeps ascending order and the default place for nulls.
        for (const QString &m : modifiers.split('.', Qt::SkipEmptyParts)) {
            if (m == QLatin1String("asc"))
                t.desc = false;
            else if (m == QLatin1String("desc"))
                t.desc = true;
            else if (m == QLatin1String("nullsfirst"))
                t.nulls = 1;
            else if (m == QLatin1String("nullslast"))
                t.nulls = 2;
            else
                throw parseError(QStringLiteral("order"), text,
                                 QStringLiteral("unexpected \"%1\" expecting asc, desc, "
                                                "nullsfirst or nullslast")
                                     .arg(m));
        }
        terms.append(t);
    }
    return terms;
}

// Goes through the pairs in order and leaves out apikey and the keys in skip, which would
// otherwise be read as column filters and fail.
RestQuery RestQueryParser::parse(const QList<QPair<QString, QString>> &items,
                                 const QSet<QString> &skip) {
    RestQuery q;
    bool selectSeen = false;
    for (const auto &[key, value] : items) {
        if (skip.contains(key) || key == QLatin1String("apikey"))
            continue;
        if (key == QLatin1String("select")) {
            // A repeated select adds its items to those already read rather than replacing them.
            if (selectSeen)
                q.select.append(parseSelect(value));
            else
                q.select = parseSelect(value);
            selectSeen = true;
            continue;
        }
        if (key == QLatin1String("on_conflict")) {
            for (const QString &c : value.split(',')) {
                const QString name = c.trimmed();
                if (!isPlainName(name))
                    throw parseError(QStringLiteral("on_conflict"), value,
                                     QStringLiteral("expecting column names"));
                q.onConflict.append(name);
            }
            continue;
        }
        if (key == QLatin1String("columns")) {
            // An empty name is refused below, so a query returned with this flag set has at least
            // one column listed.
            q.hasColumns = true;
            for (const QString &c : value.split(',')) {
                const QString name = unquote(c.trimmed());
                if (!isPlainName(name))
                    throw parseError(QStringLiteral("columns"), value,
                                     QStringLiteral("expecting column names"));
                q.columns.append(name);
            }
            continue;
        }
        // The last segment is a column or a reserved word and those before it are the embed path:
        // a.b.name filters name at level a.b, and a plain name belongs to the top level, whose
        // path is empty.
        QStringList segs = key.split('.');
        for (const QString &s : segs) {
            if (s.trimmed().isEmpty())
                throw parseError(QStringLiteral("filter"), key, QStringLiteral("empty name"));
        }
        const QString last = segs.last();
        // Reserved words are tested before the segment is taken for a column, so a key ending in
        // or, and, order, limit or offset is not read as a filter on a column of that name.
        if (last == QLatin1String("or") || last == QLatin1String("and")) {
            segs.removeLast();
            bool negate = false;
            // For users.not.or the word not is removed as well, leaving users as the path.
            if (!segs.isEmpty() && segs.last() == QLatin1String("not")) {
                negate = true;
                segs.removeLast();
            }
            q.levels[segs.join('.')].conditions.append(
                parseLogic(value, last == QLatin1String("and"), negate));
            continue;
        }
        if (last == QLatin1String("order") || last == QLatin1String("limit") ||
            last == QLatin1String("offset")) {
            segs.removeLast();
            // Creates the level if it is new, without checking that select has such an embed.
            // Unlike conditions, a repeated order, limit or offset replaces the earlier one.
            RestLevel &level = q.levels[segs.join('.')];
            if (last == QLatin1String("order"))
                level.order = parseOrder(value);
            else if (last == QLatin1String("limit"))
                level.limit = parseCount(QStringLiteral("limit"), value);
            else
                level.offset = parseCount(QStringLiteral("offset"), value);
            continue;
        }
        RestField field;
        try {
            field = parseField(segs.takeLast());
        } catch (const RestError &) {
            throw parseError(QStringLiteral("filter"), key, QStringLiteral("invalid column name"));
        }
        // takeLast() has already removed the column, so what is joined here is just the path.
        // Appending keeps repeated keys: age=gt.1 and age=lt.9 both apply, joined with AND.
        q.levels[segs.join('.')].conditions.append(parseFilter(field, value));
    }
    return q;
}

} // namespace kelmar::backend
