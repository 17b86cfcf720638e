/*
 * Builds the button column beside the cameras as a stack of two pages. The main menu turns each
 * click into one of its own signals and takes no action itself, so whoever owns the column
 * connects those signals. Captions and icons come from a table read once in the constructor. The
 * second page starts as an empty placeholder until the area menu is handed over, and the column
 * then owns that widget.
 */
#include "ui/main/MenuColumn.h"

#include <QIcon>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/SharedPixmaps.h"
#include "app/TextCatalogue.h"
#include "app/WorkDirLayout.h"
#include "ui/kit/TextWrap.h"
#include "ui/main/ScreenIcon.h"

namespace {

struct MenuEntry {
    const char* objectName;
    int message;
    const char* icon;
};

// Row order is the order on screen and also the index used by the connections at the end of the
// constructor. Moving a row without moving its connection would put a caption on the wrong action.
constexpr MenuEntry kEntries[] = {
    {"pBtnSetSystem", 723, ":/SetSystem.png"},
    {"pBtnSetROI", 724, ":/SetROI.png"},
    {"pBtnStatistics", 725, ":/Statistics.png"},
    {"pBtnTemperatureChart", 726, ":/TemperatureChart.png"},
    {"pBtnCavityManual", 727, ":/CavityManual.png"},
    {"pBtnProductManual", 728, ":/ProductManual.png"},
};

constexpr int kButtonMinHeight = 150;
constexpr int kFontPixels = 16;  // as the style sheet sets it
constexpr int kTextMargin = 4;

}  // namespace

MainMenu::MainMenu(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("_Main_MenuBtn"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "QWidget#_Main_MenuBtn{background-color:#353D45;}"
        "QToolButton#pBtnLogo{background-color:#262E34;border:none;}"
        "QToolButton{background-color:#4F5963;color:white;font-size:16px;font-weight:400;"
        "padding-top:40px;border:none;}"
        "QToolButton:pressed{background-color:#2687F2;}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 1);
    layout->setSpacing(1);

    auto* logo = new QToolButton(this);
    logo->setObjectName(QStringLiteral("pBtnLogo"));
    QPixmap picture(WorkDirLayout::current().path(QStringLiteral("logo/logo.png")));
    // A file in the working directory takes precedence; a missing or undecodable one gives a null
    // pixmap, and the shared picture is used instead.
    if (picture.isNull()) {
        picture = Pixmaps().logo;
    }
    logo->setIcon(QIcon(picture));
    // Without this the style would shrink the logo to its default icon size.
    logo->setIconSize(picture.size());
    logo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(logo, &QToolButton::clicked, this, &MainMenu::parameterPage);
    layout->addWidget(logo);

    QToolButton* buttons[6];
    for (int i = 0; i < 6; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(kEntries[i].objectName));
        // Longer names (English, Japanese) go on two lines rather than past the column's edge.
        QFont font = button->font();
        // Sets the size on a local copy that just measures the text, since the style sheet decides
        // what is drawn. The two sizes must agree, or lines break at the wrong place. The width
        // available is 100 - 2 * 4 = 92 pixels.
        font.setPixelSize(kFontPixels);
        button->setText(
            WrappedText(UiText(kEntries[i].message), font, MenuColumn::kWidth - 2 * kTextMargin));
        // A missing icon leaves the space above the text empty.
        button->setIcon(ScreenIcon(QLatin1String(kEntries[i].icon)));
        button->setIconSize(QSize(48, 48));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setMinimumHeight(kButtonMinHeight);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
        buttons[i] = button;
    }
    connect(buttons[0], &QToolButton::clicked, this, &MainMenu::systemParameters);
    connect(buttons[1], &QToolButton::clicked, this, &MainMenu::areaSettings);
    connect(buttons[2], &QToolButton::clicked, this, &MainMenu::statistics);
    connect(buttons[3], &QToolButton::clicked, this, &MainMenu::temperatureChart);
    // A click carries no detection number, so the lambdas supply it.
    connect(buttons[4], &QToolButton::clicked, this, [this] { emit manualTrigger(1); });
    connect(buttons[5], &QToolButton::clicked, this, [this] { emit manualTrigger(0); });
}

MenuColumn::MenuColumn(QWidget* parent)
    : QStackedWidget(parent), m_mainMenu(new MainMenu(this)), m_areaMenu(new QWidget(this)) {
    setFixedWidth(kWidth);
    m_areaMenu->setObjectName(QStringLiteral("_DrawROI_MenuBtn"));
    addWidget(m_mainMenu);
    addWidget(m_areaMenu);
}

// Swaps the page in place, so its index stays 1. The menu must be a new, non-null widget, because
// the old page is deleted before the new one is inserted.
void MenuColumn::setAreaMenu(QWidget* menu) {
    const int index = indexOf(m_areaMenu);
    // Must be read before the removal, which makes the stack switch to another page if this one
    // was current.
    const bool shown = currentIndex() == index;
    removeWidget(m_areaMenu);
    delete m_areaMenu;
    m_areaMenu = menu;
    m_areaMenu->setObjectName(QStringLiteral("_DrawROI_MenuBtn"));
    insertWidget(index, m_areaMenu);
    if (shown) {
        setCurrentIndex(index);
    }
}
