/*
 * Turns the differences between two tables into readable texts, one detection at a time.
 * DescribeRegionChanges() pairs regions by index: one present on a single side is described in
 * full by FunctionDescription(), one present on both by ParameterText(), which mentions changed
 * values only. The wording comes from numbered UiText() messages, so the order of the arg() calls
 * has to match their placeholders.
 */
#include "roi/RegionChangeRecords.h"

#include <algorithm>

#include "app/TextCatalogue.h"

namespace {

// "%1 from %2 to %3" pieces: the text when the value changed, else nothing.
QString Piece(int message, int before, int after) {
    return before == after ? QString() : UiText(message).arg(before).arg(after);
}

// The defect filter, named as in the "Added" record.
QString FilterPiece(int before, int after) {
    return before == after ? QString() : UiText(245).arg(UiText(22)).arg(before).arg(after);
}

// Parameter text of a region whose function is `function` after the change: headed by the
// function's name, or without it when the record already names the new function.
QString ParameterText(int function, bool named, int a0, int b0, int c0, int a1, int b1, int c1) {
    // Old and new values are both decoded with the layout of the new function, also when the
    // function itself has changed.
    QStringList pieces;
    int heading = 0;
    switch (function) {
        case kFuncDefect:
            heading = 97;
            pieces = QStringList{Piece(94, b0, b1), Piece(95, c0, c1), FilterPiece(a0, a1)};
            break;
        case kFuncSpot:
            // The two halves of paramA are compared separately. 51220 is 200 * 256 + 20, so a
            // change to 53780 (210 * 256 + 20) reports only the maximum, from 200 to 210.
            heading = 89;
            pieces = QStringList{Piece(85, SpotMinGray(a0), SpotMinGray(a1)),
                                 Piece(86, SpotMaxGray(a0), SpotMaxGray(a1)), Piece(87, b0, b1),
                                 Piece(88, c0, c1)};
            break;
        case kFuncPosition:
            heading = 93;
            pieces = QStringList{Piece(90, c0, c1), Piece(91, a0, a1), Piece(92, b0, b1)};
            break;
        case kFuncTemperature:
            heading = 619;
            // Each packed parameter gives two pieces, so a change in one half does not report the
            // other. A paramB of 131067 holds 1 in the high half and 65531 in the low half, which
            // reads as -5 when signed.
            pieces = QStringList{Piece(620, TemperatureLow(b0), TemperatureLow(b1)),
                                 Piece(621, TemperatureLow(c0), TemperatureLow(c1)),
                                 Piece(622, TemperatureLow(a0), TemperatureLow(a1)),
                                 Piece(623, TemperatureHigh(b0), TemperatureHigh(b1)),
                                 Piece(624, TemperatureHigh(c0), TemperatureHigh(c1)),
                                 Piece(625, TemperatureHigh(a0), TemperatureHigh(a1))};
            break;
        default:
            // These functions have no parameter pieces: a changed parameter shows up as the
            // function's name alone.
            return named ? QString() : RegionFunctionName(function);
    }
    if (named) {
        return pieces.join(QString());
    }
    QString text = UiText(heading);
    for (const QString& piece : pieces) {
        // Each arg() call fills the lowest numbered placeholder left. An unchanged value therefore
        // still passes its empty piece, or the following pieces would move into the wrong places.
        text = text.arg(piece);
    }
    return text;
}

// The description of a region's function and parameters in "Added"/"Deleted" records.
QString FunctionDescription(int function, int a, int b, int c) {
    switch (function) {
        case kFuncDefect:
            // The message takes sensitivity (B) first, then filter size (A), then area (C).
            return UiText(78).arg(b).arg(a).arg(c);
        case kFuncSpot:
            return UiText(77).arg(SpotMinGray(a)).arg(SpotMaxGray(a)).arg(b).arg(c);
        case kFuncPosition:
            return UiText(79).arg(b).arg(c).arg(a);
        case kFuncTemperature:
            return UiText(618)
                .arg(TemperatureLow(b))
                .arg(TemperatureLow(c))
                .arg(TemperatureLow(a))
                .arg(TemperatureHigh(b))
                .arg(TemperatureHigh(c))
                .arg(TemperatureHigh(a));
        default:
            return RegionFunctionName(function);
    }
}

}  // namespace

QString RegionFunctionName(int function) {
    switch (function) {
        case kFuncSpot:
            return UiText(15);
        case kFuncIgnore:
            return UiText(17);
        case kFuncPosition:
            return UiText(21);
        case kFuncBlackArea:
            return UiText(392);
        case kFuncWhiteArea:
            return UiText(393);
        case kFuncSimilarity:
            return UiText(398);
        case kFuncWhiteCount:
            return UiText(521);
        case kFuncTemperature:
            return UiText(570);
        case kFuncAngleCorrection:
            return UiText(901);
        default:
            // The defect and not assignable codes have no case above and share this text with
            // unknown codes.
            return UiText(900);
    }
}

QString DetectionNameForRecords(int d, bool twoStations) {
    // With two stations only detections 0 to 3 have a name and others give an empty string.
    // Otherwise each detection but 0 takes the second name.
    if (twoStations) {
        static const int kNames[4] = {372, 373, 374, 375};
        return d >= 0 && d < 4 ? UiText(kNames[d]) : QString();
    }
    return UiText(d == 0 ? 263 : 264);
}

QStringList DescribeRegionChanges(const CameraRegionTable& before, const CameraRegionTable& after,
                                  int d, bool twoStations) {
    QStringList records;
    if (d < 0 || d >= kMaxDetections) {
        return records;
    }
    const QString prefix =
        UiText(73).arg(before.cameraIndex + 1).arg(DetectionNameForRecords(d, twoStations));
    // The larger count makes the loop reach regions that only one table has. As pairing is by
    // index, deleting the second of three regions reads as a change of region 2 and a deletion of
    // region 3.
    const int n = std::max(before.RegionCount(d), after.RegionCount(d));
    for (int i = 0; i < n; ++i) {
        const RoiShape* old = before.Region(d, i);
        const RoiShape* now = after.Region(d, i);
        // The parameters must come from the table that still has the region, because array entries
        // beyond a detection's count mean nothing.
        if (old && !now) {
            records << prefix +
                           UiText(81)
                               .arg(old->displayName())
                               .arg(i + 1)
                               .arg(FunctionDescription(before.function[d][i], before.paramA[d][i],
                                                        before.paramB[d][i], before.paramC[d][i]));
            continue;
        }
        if (now && !old) {
            records << prefix +
                           UiText(80)
                               .arg(now->displayName())
                               .arg(i + 1)
                               .arg(FunctionDescription(after.function[d][i], after.paramA[d][i],
                                                        after.paramB[d][i], after.paramC[d][i]));
            continue;
        }
        const int f0 = before.function[d][i];
        const int f1 = after.function[d][i];
        const int a0 = before.paramA[d][i], b0 = before.paramB[d][i], c0 = before.paramC[d][i];
        const int a1 = after.paramA[d][i], b1 = after.paramB[d][i], c1 = after.paramC[d][i];
        // Both one-sided cases have already continued, so both pointers are set here. sameAs()
        // also compares the type, so a rectangle replaced by a circle counts as moved.
        const bool moved = !old->sameAs(*now);
        // outN and the unreadable flags are not looked at, so a region differing only in these
        // gives no record.
        if (!moved && f0 == f1 && a0 == a1 && b0 == b1 && c0 == c1) {
            continue;
        }
        const QString functionText = f0 == f1
                                         ? UiText(84)
                                         : UiText(82) + RegionFunctionName(f0) + QLatin1Char(' ') +
                                               UiText(83) + RegionFunctionName(f1);
        // The multi-argument arg() replaces its placeholders in one pass, so a percent sign inside
        // an inserted text is not taken for a placeholder.
        records << prefix + UiText(99).arg(now->displayName(), QString::number(i + 1), functionText,
                                           ParameterText(f1, f0 != f1, a0, b0, c0, a1, b1, c1),
                                           moved ? UiText(98) : QString());
    }
    return records;
}
