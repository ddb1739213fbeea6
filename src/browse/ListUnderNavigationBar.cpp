/*
 * Adds the table to the screen's view and pins it below the top layout guide, down to the bottom
 * and across both sides, using visual-format constraints.
 */
#include "browse/ListUnderNavigationBar.h"

#include "platform/ui/LayoutConstraint.h"

using namespace platform::ui;

void addListUnderNavigationBar(ViewController& screen, const std::shared_ptr<TableView>& table) {
    // Without this, the table's autoresizing mask would add constraints that clash with the ones
    // below.
    table->setTranslatesAutoresizingMaskIntoConstraints(false);
    screen.view().addSubview(table);
    const LayoutViews views{{"topGuide", screen.topLayoutGuide()}, {"list", table}};
    for (const char* format : {"V:[topGuide][list]|", "|[list]|"})
        screen.view().addConstraints(LayoutConstraint::constraintsWithVisualFormat(format, LayoutFormatNone, {}, views));
}
