/*
 * Measures the texts of widgets against the room they are drawn in and collects those that do not
 * fit. TextFaults walks the given roots and their descendants and passes each widget once to a
 * Checker, which skips what is not shown and picks a handler by widget class. The handler asks the
 * style for the text's rectangle, gets the needed size from PlainSize or RichSize, and leaves the
 * verdict to check(). The faults gather in the Checker and are returned at the end.
 */
#include "TextFit.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QtMath>

#include "ui/kit/PaintedText.h"

namespace {

// Font metrics leave a pixel or two of descent below the last line that nothing draws in.
constexpr int kHeightSlack = 2;

// The pair is replaced first; the other way round "a\r\nb" would become two line breaks and
// measure one line too tall.
QString Lines(QString text) {
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// "&&" stands for a literal ampersand and a single "&" only marks the shortcut key. The pair is
// parked as U+0001 while the single ones are removed: "Save && &Exit" becomes "Save & Exit".
QString WithoutMnemonic(QString text) {
    text.replace(QLatin1String("&&"), QString(QChar(0x1)));
    text.remove(QLatin1Char('&'));
    return text.replace(QChar(0x1), QLatin1Char('&'));
}

// Without wrapping, the 100000 pixel box sets no practical limit and the width is that of the
// longest line. With wrapping, the height grows with the number of lines, and a single word wider
// than `width` still makes the result wider.
QSize PlainSize(const QFont& font, const QString& text, int width, bool wrap) {
    const QFontMetrics metrics(font);
    const int flags = Qt::AlignLeft | Qt::AlignTop | (wrap ? Qt::TextWordWrap : 0);
    return metrics.boundingRect(QRect(0, 0, wrap ? width : 100000, 100000), flags, Lines(text))
        .size();
}

QSize RichSize(const QFont& font, const QString& text, int width, bool wrap) {
    QTextDocument document;
    document.setDefaultFont(font);
    // The document's default margin would otherwise be added to the measured size.
    document.setDocumentMargin(0);
    document.setHtml(text);
    if (wrap) {
        document.setTextWidth(width);
        // Once a text width is set, size() reports that width; idealWidth() is what the lines
        // really use, so a word too long to break still shows as too wide.
        return QSize(qCeil(document.idealWidth()), qCeil(document.size().height()));
    }
    return document.size().toSize();
}

// Adds the class of the nearest ancestor that has an object name or is a window, as in "QLabel
// title in QDialog".
QString Name(const QWidget* widget) {
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) {
        name += QLatin1Char(' ') + widget->objectName();
    }
    for (const QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
        if (!p->objectName().isEmpty() || p->isWindow()) {
            name += QStringLiteral(" in ") + QString::fromLatin1(p->metaObject()->className());
            break;
        }
    }
    return name;
}

// Visible and not wholly outside its parents. (visibleRegion() is empty for the header of a
// table on the offscreen platform.)
bool Shown(const QWidget* widget) {
    if (!widget->isVisible()) {
        return false;
    }
    QRect area = widget->rect();
    for (const QWidget* w = widget; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        // Moves the area into the parent's coordinates and cuts it to the parent, up to the
        // window. A child 50 wide at x = -60 ends at -11 and is cut to nothing; one that is partly
        // inside still counts as shown.
        area = area.translated(w->pos()) & w->parentWidget()->rect();
        if (area.isEmpty()) {
            return false;
        }
    }
    return !area.isEmpty();
}

class Checker {
  public:
    // The width has no tolerance, the height has kHeightSlack: in a room 20 high a text of 22
    // passes and one of 23 is a fault. Callers pass heightToo = false where only the width
    // matters.
    void check(const QWidget* widget, const QString& text, const QSize& needed,
               const QRect& available, bool heightToo = true) {
        if (text.trimmed().isEmpty()) {
            return;
        }
        // Looks for the single ellipsis character, which is a fault however much room there is;
        // three full stops do not count.
        const bool elided = text.contains(QChar(0x2026));
        if (elided || needed.width() > available.width() ||
            (heightToo && needed.height() > available.height() + kHeightSlack)) {
            faults << TextFault{Name(widget), text, needed, available.size()};
        }
    }

    void label(const QLabel* label) {
        if (!label->pixmap(Qt::ReturnByValue).isNull() || label->movie() ||
            label->text().isEmpty()) {
            return;
        }
        // contentsRect() does not take off the label's own margin, so it is removed on each side
        // here.
        const int m = label->margin();
        const QRect room = label->contentsRect().adjusted(m, m, -m, -m);
        // Follows QLabel's own choice: automatic format is rich only when the text looks like
        // markup.
        const bool rich =
            label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        const QSize needed =
            rich ? RichSize(label->font(), label->text(), room.width(), label->wordWrap())
                 : PlainSize(label->font(), label->text(), room.width(), label->wordWrap());
        check(label, label->text(), needed, room);
    }

    void button(const QAbstractButton* button) {
        const QString text = WithoutMnemonic(button->text());
        if (text.isEmpty()) {
            return;
        }
        // The room for button classes not handled below.
        QRect room = button->contentsRect();
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        if (qobject_cast<const QPushButton*>(button)) {
            room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            if (!button->icon().isNull()) {
                // The style's rectangle covers icon and text together, so the icon and a 4 pixel
                // gap are taken off.
                room.setWidth(room.width() - button->iconSize().width() - 4);
            }
        } else if (qobject_cast<const QCheckBox*>(button)) {
            room = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
        } else if (qobject_cast<const QRadioButton*>(button)) {
            room = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
        } else if (const auto* tool = qobject_cast<const QToolButton*>(button)) {
            // An icon-only button shows no text, unless it has no icon to show; then its text is
            // measured.
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()) {
                return;
            }
            if (tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon) {
                room.setWidth(room.width() - tool->iconSize().width() - 4);
            } else if (tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon) {
                room.setHeight(room.height() - tool->iconSize().height() - 4);
            }
        }
        check(button, text, PlainSize(button->font(), text, room.width(), false), room);
    }

    void tabs(const QTabBar* bar) {
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i)) {
                continue;
            }
            QStyleOptionTab option;
            option.initFrom(bar);
            option.rect = bar->tabRect(i);
            option.text = bar->tabText(i);
            option.shape = bar->shape();
            option.icon = bar->tabIcon(i);
            option.iconSize = bar->iconSize();
            QRect room = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &option, bar);
            if (!bar->rect().contains(option.rect)) {
                // An empty room makes any text that is not blank a fault. A tab that is only
                // partly outside the bar is treated the same way.
                room = QRect();  // scrolled out of the bar
            }
            const QString text = WithoutMnemonic(bar->tabText(i));
            check(bar, text, PlainSize(bar->font(), text, room.width(), false), room, false);
        }
    }

    // The room a section gives its label is the one QHeaderView elides to: the style's label
    // rectangle less 4 pixels.
    void header(const QHeaderView* header) {
        const QAbstractItemModel* model = header->model();
        if (!model) {
            return;
        }
        for (int logical = 0; logical < header->count(); ++logical) {
            if (header->isSectionHidden(logical)) {
                continue;
            }
            const QString text =
                model->headerData(logical, header->orientation(), Qt::DisplayRole).toString();
            const QVariant fontData =
                model->headerData(logical, header->orientation(), Qt::FontRole);
            // The model may give a section its own font; measuring with the header's would then
            // give the wrong width.
            const QFont font = fontData.isValid() ? fontData.value<QFont>() : header->font();
            const int size = header->sectionSize(logical);
            QStyleOptionHeader option;
            option.initFrom(header);
            option.orientation = header->orientation();
            option.section = logical;
            option.text = text;
            option.textAlignment = header->defaultAlignment();
            // Only the size of the label rectangle matters, so the section is placed at the
            // origin, not at its real position.
            option.rect = header->orientation() == Qt::Horizontal
                              ? QRect(0, 0, size, header->height())
                              : QRect(0, 0, header->width(), size);
            QRect room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
            room.setWidth(room.width() - 4);
            check(header, text, PlainSize(font, text, room.width(), false), room);
        }
    }

    void combo(const QComboBox* combo) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        // Every entry is measured against the closed field, not just the current one, since any of
        // them may be selected later.
        for (int i = 0; i < combo->count(); ++i) {
            QRect room = field;
            if (!combo->itemIcon(i).isNull()) {
                room.setWidth(room.width() - combo->iconSize().width() - 4);
            }
            const QString text = combo->itemText(i);
            check(combo, text, PlainSize(combo->font(), text, room.width(), false), room, false);
        }
    }

    void painted(const QWidget* widget) {
        for (const PaintedText& text : PaintedTexts(widget)) {
            const bool wrap = text.flags & Qt::TextWordWrap;
            check(widget, text.text, PlainSize(text.font, text.text, text.rect.width(), wrap),
                  text.rect);
        }
    }

    // Self-painted texts are checked for any class of widget, then at most one handler runs.
    // qobject_cast also accepts subclasses, so a class derived from QLabel is measured as a label.
    void visit(const QWidget* widget) {
        if (!Shown(widget)) {
            return;
        }
        painted(widget);
        if (const auto* l = qobject_cast<const QLabel*>(widget)) {
            label(l);
        } else if (const auto* b = qobject_cast<const QAbstractButton*>(widget)) {
            button(b);
        } else if (const auto* t = qobject_cast<const QTabBar*>(widget)) {
            tabs(t);
        } else if (const auto* h = qobject_cast<const QHeaderView*>(widget)) {
            header(h);
        } else if (const auto* c = qobject_cast<const QComboBox*>(widget)) {
            combo(c);
        }
    }

    QList<TextFault> faults;
};

}  // namespace

QString TextFault::describe() const {
    // Line breaks are written out as "\n" so that a fault stays on one line, for example: QLabel
    // title in QDialog "Speed" needs 120x18, has 100x20.
    return QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
        .arg(widget, QString(text)
                         .replace(QLatin1Char('\n'), QLatin1String("\\n"))
                         .remove(QLatin1Char('\r')))
        .arg(needed.width())
        .arg(needed.height())
        .arg(available.width())
        .arg(available.height());
}

QList<TextFault> TextFaults(const QList<QWidget*>& roots) {
    Checker checker;
    // Shared by all roots, so a box that is both a root and a descendant of another root is
    // reported once.
    QSet<const QWidget*> seen;
    for (QWidget* root : roots) {
        // A screen with no box over it passes a null root.
        if (!root) {
            continue;
        }
        QList<const QWidget*> widgets{root};
        for (QWidget* child : root->findChildren<QWidget*>()) {
            widgets << child;
        }
        for (const QWidget* widget : widgets) {
            if (!seen.contains(widget)) {
                seen.insert(widget);
                checker.visit(widget);
            }
        }
    }
    return checker.faults;
}
