// The lines the code prints (qDebug, qWarning, ...) while an instance lives, with their types.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kelmar::test {

class PrintedLines {
public:
    PrintedLines() {
        s_current = this;
        m_previous = qInstallMessageHandler(&PrintedLines::handle);
    }
    ~PrintedLines() {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    PrintedLines(const PrintedLines &) = delete;
    PrintedLines &operator=(const PrintedLines &) = delete;

    QStringList lines;
    QStringList debugLines; // the debug console's, which a normal run keeps silent

    bool contains(const QString &part) const {
        for (const QString &l : lines)
            if (l.contains(part))
                return true;
        return false;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (!s_current)
            return;
        s_current->lines << text;
        if (type == QtDebugMsg)
            s_current->debugLines << text;
    }
    static inline PrintedLines *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};

} // namespace kelmar::test
