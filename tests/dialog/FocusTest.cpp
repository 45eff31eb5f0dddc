// Moving the keyboard focus: Tab and Shift+Tab through the controls, and the
// arrow keys inside the video group.

#include "DialogTest.h"

#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Tab order: video group, "Sound off", slider, "OK", "Cancel", and round
// again; the group is entered at its selected item. "High quality" is never
// reached.

struct TabCase
{
    const char* name;
    const char* stored; // the settings file, none when null
    int selected;       // the selected video item
    int item;           // the video item that takes the focus
};

const TabCase TabCases[] = {
    {"NoFile", nullptr, 3, 3},
    {"StoredItem", "[Qm]\r\nVideo=4\r\n", 4, 4},
    {"FirstItemStored", "[Qm]\r\nVideo=0\r\n", 0, 0},
    {"NoItemSelected", "[Qm]\r\nVideo=-7\r\n", -1, 0},
};

class TabOrderTest : public DialogTest, public ::testing::WithParamInterface<TabCase>
{};

TEST_P(TabOrderTest, TabGoesRoundAndShiftTabBack)
{
    const TabCase& row = GetParam();
    if (row.stored != nullptr) WriteIni(row.stored);
    Open();
    ASSERT_EQ(Video().ItemIndex(), row.selected);
    QWidget* const group = &VideoItem(row.item);
    const std::vector<QWidget*> order{group, &Mute(), &MouseSpeed(), &Ok(), &Cancel(), group};

    // The dialog opens with the focus on its first control.
    ASSERT_EQ(Focused(), group);

    for (std::size_t i = 1; i < order.size(); ++i) {
        Press(Qt::Key_Tab);
        EXPECT_EQ(Focused(), order[i]) << "after Tab " << i;
    }
    for (std::size_t i = order.size() - 1; i-- > 0;) {
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(Focused(), order[i]) << "after Shift+Tab " << order.size() - 1 - i;
    }
    EXPECT_EQ(Video().ItemIndex(), row.selected);
}

INSTANTIATE_TEST_SUITE_P(Dialog, TabOrderTest, ::testing::ValuesIn(TabCases), CaseName());

// ---------------------------------------------------------------------------
// Arrow keys select the neighbouring item: up and down within a column,
// left and right across the columns.

using VideoArrowTest = DialogTest;

TEST_F(VideoArrowTest, ArrowsSelectTheNeighbouringItem)
{
    struct Row
    {
        int from;
        Qt::Key key;
        int to;
    };
    const Row rows[] = {
        {0, Qt::Key_Down, 1}, {1, Qt::Key_Up, 0},    {2, Qt::Key_Down, 3}, {0, Qt::Key_Right, 2},
        {2, Qt::Key_Left, 0}, {3, Qt::Key_Right, 5}, {5, Qt::Key_Left, 3},
    };
    Open();
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "item " << row.from << ", key " << row.key);
        Video().setItemIndex(row.from);
        FocusOn("RadioGroupVideo");
        ASSERT_EQ(Focused(), &VideoItem(row.from));
        Press(row.key);
        EXPECT_EQ(Video().ItemIndex(), row.to);
        EXPECT_EQ(Focused(), &VideoItem(row.to));
    }
}

TEST_F(VideoArrowTest, TabReturnsToTheItemChosenByArrows)
{
    Open();
    FocusOn("RadioGroupVideo");
    ASSERT_EQ(Focused(), &VideoItem(3));
    Press(Qt::Key_Right);
    ASSERT_EQ(Video().ItemIndex(), 5);

    Press(Qt::Key_Tab);
    EXPECT_EQ(Focused(), &Mute());
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Focused(), &VideoItem(5));

    Click(Ok());
    EXPECT_EQ(ReadIni(), QmFileFor({5, true, false, 5}));
}

} // namespace
