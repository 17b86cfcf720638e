/*
 * Draws a detection's verdict and regions over its camera frame and later adds a caption saying
 * how the alarm was cleared. SaveFailImage renders a frame and puts it into the NG or OK slot.
 * UpdateFailImage takes the held image, draws the caption for the current archive state, stores it
 * back and advances the caller's state. Image width decides the font size and text positions in
 * both steps, so the caption lines up with the verdict drawn earlier.
 */
#include "archive/ResultImage.h"

#include <QFont>
#include <QPainter>
#include <QPen>

#include "app/TextCatalogue.h"
#include "archive/ArchiveSlots.h"

namespace {

constexpr int kSafetyDoorMessage = 265;       // "Safety door trigger detection"
constexpr int kAlarmClearMessage = 120;       // "Alarm clear method:"
constexpr int kDontDetectMessage = 47;        // "Don't Detect"
constexpr int kAddAsTempMessage = 48;         // "Add As Temp"
constexpr int kRedetectedMessage = 61;        // "Re-detected"
constexpr int kOkImageRedetectMessage = 143;  // "OK Image Re-detect"

// The widest image that still gets the small font and the upper text positions.
constexpr int kWideImage = 640;
constexpr int kLabelWidth = 400;
constexpr int kLabelHeight = 25;

QFont ResultFont(int imageWidth) {
    QFont font(QStringLiteral("SimHei"));
    // A pixel size rather than a point size, so the text covers the same image area whatever the
    // screen resolution.
    font.setPixelSize(imageWidth <= kWideImage ? 16 : 26);
    return font;
}

// Reads the low 16 bits as a signed number: 65526 becomes -10, while 10 stays 10.
QString Signed16(int value) {
    return QString::number(static_cast<qint16>(value & 0xFFFF));
}

}  // namespace

QString RegionLimitText(int code, int paramB, int paramC, bool displayAllParameters,
                        int globalArea) {
    switch (code) {
        case 6:
            return QString::number(paramB);
        case 1:
            return QStringLiteral("%1--%2").arg(paramB).arg(paramC);
        case 9:
            // With paramB 65526 and paramC 50 the label reads "-10--50".
            return QStringLiteral("%1--%2").arg(Signed16(paramB), Signed16(paramC));
        case 0:
            return QString::number(displayAllParameters ? paramC : globalArea);
        default:
            return QString::number(paramC);
    }
}

QString RegionLabelText(const ResultRegionView& region, int regionCount, int imageWidth) {
    // On a 640-pixel image a region starting at 475 leaves 165 pixels and keeps the long label;
    // one starting at 476 gets the short one. Exactly 10 regions still allow the long form.
    if (regionCount > 10 || imageWidth - region.rect.left() < 165) {
        return QStringLiteral("%1:%2").arg(region.number).arg(region.measured);
    }
    return QStringLiteral("%1:%2/%3").arg(region.number).arg(region.limitText).arg(region.measured);
}

RenderedResultImage RenderResultImage(const ResultImageInput& input) {
    RenderedResultImage out;
    // The coloured pens need a colour image even when the frame is grey. The input frame is not
    // painted on, since QImage detaches shared pixels when written.
    out.image = input.frame.convertToFormat(QImage::Format_RGB32);
    // A null frame gives a null image and no NG region; the archive pass skips null images.
    if (out.image.isNull()) {
        return out;
    }
    const int width = out.image.width();
    const bool wide = width > kWideImage;
    QPainter painter(&out.image);
    painter.setFont(ResultFont(width));
    painter.setPen(input.ok ? Qt::green : Qt::red);
    // The point is the left end of the text's baseline, not its top corner.
    painter.drawText(QPoint(5, wide ? 80 : 25),
                     input.ok ? QStringLiteral("OK") : QStringLiteral("NG"));
    if (input.doorTriggered) {
        painter.drawText(QPoint(5, wide ? 110 : 55), UiText(kSafetyDoorMessage));
    }
    if (input.anchorFound) {
        // Cyan, a colour no verdict uses: the anchor box, a cross at its centre, the move.
        QPen pen(Qt::cyan);
        pen.setWidth(2);
        painter.setPen(pen);
        const QRect& r = input.anchorRect;
        const QPoint c = r.center();
        painter.drawRect(r);
        painter.drawLine(c - QPoint(10, 0), c + QPoint(10, 0));
        painter.drawLine(c - QPoint(0, 10), c + QPoint(0, 10));
        painter.drawText(QRect(r.topLeft() + QPoint(4, 2), QSize(kLabelWidth, kLabelHeight)),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1,%2 %3")
                             .arg(input.anchorOffset.x())
                             .arg(input.anchorOffset.y())
                             .arg(input.anchorAngle, 0, 'f', 1));
    }
    const int regionCount = input.regions.size();
    for (const ResultRegionView& region : input.regions) {
        // This pen also serves the blob boxes, the shape and the label, so all of them show the
        // region's own verdict rather than the overall one.
        QPen pen(region.ok ? Qt::green : Qt::red);
        pen.setWidth(2);
        painter.setPen(pen);
        if (!region.ok) {
            // 0 means none found yet. The first NG region in list order wins, not the lowest
            // number: with 4 before 2, the result is 4.
            if (out.firstNgRegion == 0) {
                out.firstNgRegion = region.number;
            }
            for (const QRect& box : region.blobBoxes) {
                painter.drawRect(box);
            }
        }
        if (region.drawShape) {
            // Keeps any pen or transform that drawShape changes from affecting the label and later
            // regions.
            painter.save();
            region.drawShape(painter);
            painter.restore();
        }
        // The label goes 26 pixels above the anchor, clear of its own height of 25. An anchor at y
        // 27 puts it at 1; at y 26 it would touch the upper edge, so it starts at the anchor
        // instead.
        const QPoint topLeft =
            region.anchor.y() < 27 ? region.anchor : region.anchor - QPoint(0, 26);
        painter.drawText(QRect(topLeft, QSize(kLabelWidth, kLabelHeight)),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         RegionLabelText(region, regionCount, width));
    }
    return out;
}

// ok selects the slot, while input.ok selects the word and colour drawn.
void SaveFailImage(ArchiveSlots& archive, int camera, int detect, bool ok,
                   const ResultImageInput& input) {
    const RenderedResultImage rendered = RenderResultImage(input);
    // Set before Store, because the archive thread may pick up the image and read the prefix as
    // soon as the slot is filled.
    if (rendered.firstNgRegion > 0) {
        archive.SetPrefixIfUnset(camera, detect, rendered.firstNgRegion);
    }
    archive.Store(camera, detect, ok ? ArchiveSlots::kOkSlot : ArchiveSlots::kNgSlot,
                  rendered.image);
}

ArchiveCaption CaptionForState(ArchiveState archiveState) {
    // Used only by the captioned states; the default case hands the state back unchanged.
    const ArchiveState next = NextArchiveState(archiveState, ArchiveEvent::Captioned);
    const QString cleared = UiText(kAlarmClearMessage);
    switch (archiveState) {
        case ArchiveState::ClearedByDontDetect:
            return {true, cleared + UiText(kDontDetectMessage), next};
        case ArchiveState::ClearedByAddAsTemp:
            return {true, cleared + UiText(kAddAsTempMessage), next};
        case ArchiveState::ClearedByRedetect:
            return {true, cleared + UiText(kRedetectedMessage), next};
        case ArchiveState::RedetectCaptioned:
            return {true, UiText(kOkImageRedetectMessage), next};
        default:
            return {false, QString(), archiveState};
    }
}

void DrawCaption(QImage& image, const QString& text) {
    if (image.isNull()) {
        return;
    }
    QPainter painter(&image);
    painter.setFont(ResultFont(image.width()));
    painter.setPen(Qt::red);
    // Same baseline as the "OK" or "NG" at x 5, so the caption continues that line.
    painter.drawText(QPoint(55, image.width() > kWideImage ? 80 : 25), text);
}

// archiveState must not be null. A null held image passes through DrawCaption untouched, and the
// state still advances.
bool UpdateFailImage(ArchiveSlots& archive, int camera, int detect, int slot,
                     ArchiveState* archiveState) {
    const ArchiveCaption caption = CaptionForState(*archiveState);
    if (!caption.applies) {
        return false;
    }
    QImage image = archive.Image(camera, detect, slot);
    DrawCaption(image, caption.text);
    archive.Store(camera, detect, slot, image);
    *archiveState = caption.nextState;
    return true;
}
