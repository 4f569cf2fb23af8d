#include "glow/Paragraph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>

namespace glow {

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

} // namespace

Paragraph::Paragraph(QList<Run> runs, QFont font, int maxLines, double lineSpacing)
    : m_runs(std::move(runs))
    , m_font(std::move(font))
    , m_maxLines(std::max(maxLines, 1))
    , m_lineSpacing(lineSpacing)
{
    for (const Run& run : m_runs)
        m_text += run.text;
}

int Paragraph::lineCount() const
{
    return m_layout ? m_layout->lineCount() : 0;
}

void Paragraph::build(double width, double lastLineWidth, int lines)
{
    m_layout = std::make_unique<QTextLayout>(m_text, m_font);
    QList<QTextLayout::FormatRange> formats;
    int start = 0;
    for (const Run& run : m_runs) {
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = int(run.text.size());
        range.format.setForeground(run.colour);
        if (run.font)
            range.format.setFont(*run.font);
        formats.append(range);
        start += range.length;
    }
    m_layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);

    m_layout->beginLayout();
    double y = 0;
    for (int index = 0; index < lines; ++index) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(index == lines - 1 ? lastLineWidth : width);
        line.setPosition(QPointF(0, y));
        y += line.height() + m_lineSpacing;
    }
    m_layout->endLayout();
    m_height = m_layout->lineCount() > 0 ? y - m_lineSpacing : 0;
}

double Paragraph::layout(double width)
{
    if (width == m_width && m_layout)
        return m_height;
    m_width = width;
    // First as much as fits; when text is left over past the last allowed
    // line, that line is laid out again, shorter, to make room for "…".
    build(width, width, m_maxLines + 1);
    m_elided = m_layout->lineCount() > m_maxLines;
    if (m_elided)
        build(width, std::max(width - QFontMetricsF(m_font).horizontalAdvance(kEllipsis), 0.0), m_maxLines);
    return m_height;
}

void Paragraph::draw(QPainter& painter, const QPointF& origin) const
{
    if (!m_layout)
        return;
    m_layout->draw(&painter, origin);
    if (m_elided && m_layout->lineCount() > 0) {
        const QTextLine last = m_layout->lineAt(m_layout->lineCount() - 1);
        // The ellipsis takes the colour of the words it cuts.
        const int cut = last.textStart() + last.textLength();
        QColor colour = m_runs.isEmpty() ? QColor(Qt::white) : m_runs.front().colour;
        int start = 0;
        for (const Run& run : m_runs) {
            if (cut <= start + run.text.size()) {
                colour = run.colour;
                break;
            }
            start += int(run.text.size());
        }
        painter.save();
        painter.setFont(m_font);
        painter.setPen(colour);
        const QPointF at = origin + QPointF(last.naturalTextWidth(), last.y() + last.ascent());
        painter.drawText(at, kEllipsis);
        painter.restore();
    }
}

} // namespace glow
