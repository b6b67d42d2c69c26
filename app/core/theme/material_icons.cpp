/*
 * Resolves an icon name to a glyph of one of four font faces and wraps it in an icon engine that
 * draws the glyph as text. The name is looked up in the face's code point table, which is read
 * from the resources on first use and then kept for the rest of the process. Because the engine
 * keeps only glyph and colours, the drawing is made anew for the size, mode and checked state
 * asked for. A name that resolves to nothing ends in a null icon or pixmap.
 */
#include "core/theme/material_icons.h"

#include "core/theme/app_fonts.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSet>

#include <array>

namespace kelmar::core {

namespace {

struct Face {
    const char *family;
    const char *codepoints;
    const char *suffix; // the name suffix that selects this face
};

// Indexed by the numeric value of IconStyle, so the order here must match the enum. The filled
// face has no suffix; `glyph` reads the suffix of the other three only.
constexpr std::array<Face, 4> faces{{
    {"Material Icons", ":/assets/fonts/material-icons/MaterialIcons-Regular.codepoints", nullptr},
    {"Material Icons Outlined",
     ":/assets/fonts/material-icons/MaterialIconsOutlined-Regular.codepoints", "_outlined"},
    {"Material Icons Round", ":/assets/fonts/material-icons/MaterialIconsRound-Regular.codepoints",
     "_rounded"},
    {"Material Icons Sharp", ":/assets/fonts/material-icons/MaterialIconsSharp-Regular.codepoints",
     "_sharp"},
}};

const Face &face(IconStyle style) {
    return faces[static_cast<size_t>(style)];
}

// name -> code point of one face, read from its table on first use ("name hex" per line).
const QHash<QString, char32_t> &table(IconStyle style) {
    static std::array<std::optional<QHash<QString, char32_t>>, 4> tables;
    auto &slot = tables[static_cast<size_t>(style)];
    // An empty optional means "not read yet". The slot is filled before the file is opened, so a
    // missing file leaves an empty table and is neither tried nor warned about again.
    if (!slot) {
        slot.emplace();
        QFile file(QString::fromLatin1(face(style).codepoints));
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning() << "Material Icons code points missing:" << file.fileName();
            return *slot;
        }
        const QList<QByteArray> lines = file.readAll().split('\n');
        slot->reserve(lines.size());
        for (const QByteArray &line : lines) {
            const int space = line.indexOf(' ');
            // Skips blank lines (no space, -1) and lines that start with a space (0). "home e88a"
            // has its space at 4 and gives "home" -> 0xe88a.
            if (space <= 0)
                continue;
            bool ok = false;
            // `trimmed` drops a trailing carriage return, which would otherwise make the number
            // unreadable.
            const uint cp = line.mid(space + 1).trimmed().toUInt(&ok, 16);
            if (ok)
                slot->insert(QString::fromLatin1(line.left(space)), char32_t(cp));
        }
    }
    return *slot;
}

class GlyphIconEngine final : public QIconEngine {
public:
    // `on` is the colour of the checked state (the same as `color` unless given).
    GlyphIconEngine(MaterialIcons::Glyph glyph, QColor color, QColor on = {})
        : m_glyph(glyph)
        , m_color(std::move(color))
        , m_on(on.isValid() ? std::move(on) : m_color) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
               QIcon::State state) override {
        QColor color = state == QIcon::On ? m_on : m_color;
        // The factor scales the colour's own alpha: a half transparent colour (0.5) is drawn at
        // 0.19 when disabled.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.38);
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setPen(color);
        // The shorter side sets the glyph's size, so it fits a rectangle that is not square: 40 x
        // 24 draws at 24 pixels. The lower bound of 1 is there because QFont refuses a pixel size
        // of 0.
        painter->setFont(
            MaterialIcons::font(m_glyph.style, qMax(1, qMin(rect.width(), rect.height()))));
        painter->drawText(rect, Qt::AlignCenter, m_glyph.text());
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        // A new pixmap has undefined content; without the fill, the area around the glyph would
        // show it.
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QIconEngine *clone() const override { return new GlyphIconEngine(m_glyph, m_color, m_on); }
    QString key() const override { return QStringLiteral("kelmar.material_icon"); }

private:
    MaterialIcons::Glyph m_glyph;
    // Must stay declared before `m_on`, which the constructor initialises from it when no valid
    // `on` colour is given.
    QColor m_color;
    QColor m_on;
};

void warnUnknown(const QString &name) {
    static QSet<QString> warned;
    if (!warned.contains(name)) {
        warned.insert(name);
        qWarning() << "Unknown Material icon:" << name;
    }
}

} // namespace

QString MaterialIcons::fontFamily(IconStyle style) {
    return QString::fromLatin1(face(style).family);
}

QFont MaterialIcons::font(IconStyle style, int pixelSize) {
    AppFonts::ensureLoaded();
    QFont f(fontFamily(style));
    f.setPixelSize(pixelSize);
    // Keeps Qt from taking a glyph that the face lacks from some other font.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QString MaterialIcons::Glyph::text() const {
    const char32_t cp[] = {codepoint};
    // Going through UCS-4 also covers code points above U+FFFF, which become two QChars.
    return QString::fromUcs4(cp, 1);
}

std::optional<MaterialIcons::Glyph> MaterialIcons::glyph(const QString &name, IconStyle style) {
    // A suffix picks its face, unless the whole name is itself an icon of the asked face.
    if (style == IconStyle::Filled && !table(IconStyle::Filled).contains(name)) {
        for (IconStyle candidate : {IconStyle::Outlined, IconStyle::Round, IconStyle::Sharp}) {
            const QLatin1String suffix(face(candidate).suffix);
            if (name.endsWith(suffix)) {
                const QString base = name.chopped(suffix.size());
                if (auto cp = table(candidate).value(base))
                    return Glyph{candidate, cp};
            }
        }
    }
    // `value` gives 0 for an absent name, so code point 0 stands for "not found".
    if (auto cp = table(style).value(name))
        return Glyph{style, cp};
    return std::nullopt;
}

QIcon MaterialIcons::icon(const QString &name, const QColor &color, IconStyle style) {
    return checkableIcon(name, color, color, style);
}

QIcon MaterialIcons::checkableIcon(const QString &name, const QColor &off, const QColor &on,
                                   IconStyle style) {
    const auto g = glyph(name, style);
    if (!g) {
        warnUnknown(name);
        return {};
    }
    AppFonts::ensureLoaded();
    // The QIcon takes ownership of the engine.
    return QIcon(new GlyphIconEngine(*g, off, on));
}

QPixmap MaterialIcons::pixmap(const QString &name, int pixelSize, const QColor &color,
                              IconStyle style, qreal devicePixelRatio) {
    const QIcon i = icon(name, color, style);
    if (i.isNull())
        return {};
    // The size is requested in device pixels: 24 at a ratio of 1.5 becomes 36.
    const int device = qRound(pixelSize * devicePixelRatio);
    QPixmap pm = i.pixmap(QSize(device, device));
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

} // namespace kelmar::core
