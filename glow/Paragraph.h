#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>

class QPainter;
class QPointF;

namespace glow {

// A block of text in runs of their own colour and font, wrapped to a width,
// at most a number of lines (the last one cut with an ellipsis when more
// would follow), with extra space between lines.
class Paragraph {
public:
    struct Run {
        QString text;
        QColor colour;
        std::optional<QFont> font; // the paragraph's own when absent
    };

    Paragraph(QList<Run> runs, QFont font, int maxLines, double lineSpacing);

    // Lays the text out for the width; returns the height it takes.
    double layout(double width);
    double height() const { return m_height; }
    int lineCount() const;
    bool elided() const { return m_elided; }
    QString plainText() const { return m_text; }

    void draw(QPainter& painter, const QPointF& origin) const;

private:
    void build(double width, double lastLineWidth, int lines);

    QList<Run> m_runs;
    QFont m_font;
    int m_maxLines;
    double m_lineSpacing;
    QString m_text;
    std::unique_ptr<QTextLayout> m_layout;
    double m_height = 0;
    bool m_elided = false;
    double m_width = -1;
};

} // namespace glow
