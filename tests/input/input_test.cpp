// The key state machine of CInput on the platform's raw input state: repeat, wheel notches,
// mouse buttons, the foreground and cursor conditions, scale and offset, the simulation queues and the pad.
#include <gtest/gtest.h>

#include "input/input.h"
#include "input/key_config.h"
#include "platform/input_state.h"
#include "platform/platform.h"

namespace quorvel {
namespace {

// A game-coordinate rectangle from its inclusive edges.
CRectF Edges(float left, float top, float right, float bottom)
{
    // Converts inclusive edges to a width and height by adding one to each difference, so
    // Edges(42, 50, 60, 60) becomes CRectF(42, 50, 19, 11).
    return CRectF(left, top, right - left + 1, bottom - top + 1);
}

// Each test starts on the sdl backend with no keys held, unswapped buttons, a 640 x 480 client
// area and the cursor at (100, 100), and the state is reset again afterwards so nothing leaks into
// the next test.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sdl backend honours the focus flag; the headless one is always in front.
        platform::SelectBackend("sdl");
        platform::ResetInputState();
        platform::SetMouseButtonsSwapped(false);
        platform::SetClientSize(640, 480);
        // This is the position the real devices report once a test stops hiding or simulating the
        // cursor; the background and touch tests expect 100 again.
        platform::SetCursorPosition(100, 100);
        // A fed pad keeps the tests off any real joystick.
        platform::SetPadState(platform::PadState());
    }
    void TearDown() override
    {
        platform::ResetInputState();
        platform::SelectBackend("sdl");
    }
};

// Pressed at 1000 and held: frames up to 1500 bring no repeat, and 1501 brings the first one, so
// the delay is 500 ms and must be exceeded, not just reached. isDecide answers true for the first
// press only, never for a repeat.
TEST_F(InputTest, AHeldKeyRepeatsOnlyAfterMoreThanTheRepeatDelay)
{
    CInput input;
    platform::SetKeyDown('A', true);
    input.update(1000);
    EXPECT_TRUE(input.isPush('A'));
    EXPECT_TRUE(input.isDownEdge('A'));
    EXPECT_TRUE(input.isDecide('A'));
    // 1500 is exactly 500 ms after the press and pins the boundary; 1016 is the following frame.
    for (uint32_t t : {1016u, 1250u, 1499u, 1500u}) {
        input.update(t);
        EXPECT_FALSE(input.isPush('A')) << t;
        EXPECT_TRUE(input.isDown('A')) << t;
        EXPECT_FALSE(input.isDownEdge('A')) << t;
    }
    for (uint32_t t : {1501u, 1517u, 1533u}) {
        input.update(t);
        EXPECT_TRUE(input.isPush('A')) << t;
        EXPECT_FALSE(input.isDownEdge('A')) << t;
        EXPECT_FALSE(input.isDecide('A')) << t;
    }
    // The up edge holds for a single update; by the next frame at 1566 it is gone.
    platform::SetKeyDown('A', false);
    input.update(1550);
    EXPECT_TRUE(input.isUpEdge('A'));
    EXPECT_FALSE(input.isDown('A'));
    input.update(1566);
    EXPECT_FALSE(input.isUpEdge('A'));
    // Pressed again right after release: a fresh down edge with a fresh repeat delay.
    platform::SetKeyDown('A', true);
    input.update(1582);
    EXPECT_TRUE(input.isDownEdge('A'));
    // This is 418 ms after the new press at 1582, under the 500 ms delay, which shows the delay is
    // counted from the latest press.
    input.update(2000);
    EXPECT_FALSE(input.isPush('A'));
}

TEST_F(InputTest, KeysOutsideTheTableAnswerFalse)
{
    CInput input;
    // With every one of the 256 device keys held, a false answer below can come only from the
    // range check, never from a key that happens to be up.
    for (int key = 0; key < 256; ++key) platform::SetKeyDown(key, true);
    input.update(0);
    // 320 is the first key past the pad keys 256 to 319 tested later; the negative keys probe the
    // lower side.
    for (int key : {-1, 320, 1000, -300}) {
        EXPECT_FALSE(input.isDown(key)) << key;
        EXPECT_FALSE(input.isPush(key)) << key;
        EXPECT_FALSE(input.isDecide(key)) << key;
    }
}

TEST_F(InputTest, EitherSideOfAModifierHoldsTheGenericKey)
{
    CInput input;
    // Key 18 reads down through key 165, while 164, the other side, stays up.
    platform::SetKeyDown(165, true);  // right Alt
    input.update(0);
    EXPECT_TRUE(input.isDown(18));
    EXPECT_TRUE(input.isDown(165));
    EXPECT_FALSE(input.isDown(164));
}

// The notch posted before frame 0 lasts through three updates until isDecide(136) first asks for
// it; that call uses it up, so the second call and isDown both answer false.
TEST_F(InputTest, AWheelNotchWaitsForTheFirstQuestionAndOnlyExactNotchesCount)
{
    CInput input;
    platform::PostMouseWheel(120);
    input.update(0);
    input.update(16);
    input.update(32);
    EXPECT_TRUE(input.isDecide(136));
    EXPECT_FALSE(input.isDecide(136));
    EXPECT_FALSE(input.isDown(136));

    // No update comes between the post and the questions, yet key 137 already reads down; it
    // reports neither an up edge nor a push.
    platform::PostMouseWheel(-120);
    EXPECT_FALSE(input.isUpEdge(137));
    EXPECT_TRUE(input.isDown(137));
    EXPECT_FALSE(input.isPush(137));

    // Wheel moves of 240, -240 and 60 are not exactly one notch of 120, so after the update
    // neither wheel key reads down.
    platform::PostMouseWheel(240);
    platform::PostMouseWheel(-240);
    platform::PostMouseWheel(60);
    input.update(48);
    EXPECT_FALSE(input.isDown(136));
    EXPECT_FALSE(input.isDown(137));
}

TEST_F(InputTest, MouseButtonsCountOnlyWithTheCursorInTheClientArea)
{
    CInput input;
    platform::SetKeyDown(1, true);
    input.update(0);
    struct Case {
        int x, y;
        bool inside;
    } cases[] = {{0, 0, true}, {640, 480, true}, {641, 10, false}, {10, 481, false}, {-1, -1, false}};
    for (const Case& c : cases) {
        platform::SetCursorPosition(c.x, c.y);
        input.update(16);  // the cursor is read again in a new frame
        EXPECT_EQ(input.isDown(1), c.inside) << c.x << "," << c.y;
        // isMouseInClient agrees with the button in every case.
        EXPECT_TRUE(input.isDown(1) == input.isMouseInClient());
    }
    // Keys other than the buttons do not care where the cursor is.
    platform::SetKeyDown(13, true);
    input.update(32);
    EXPECT_TRUE(input.isDown(13));
}

TEST_F(InputTest, SwappedButtonsMakeThePhysicalRightButtonKeyOne)
{
    platform::SetMouseButtonsSwapped(true);
    CInput input;
    platform::SetKeyDown(2, true);  // the physical right button
    input.update(0);
    // The physical right button is reported as key 1, and key 2 stays up.
    EXPECT_TRUE(input.isDownEdge(1));
    EXPECT_FALSE(input.isDown(2));
}

TEST_F(InputTest, InTheBackgroundNothingIsDownButKeyStatesKeepMoving)
{
    CInput input;
    platform::SetForeground(false);
    platform::SetKeyDown(13, true);
    input.update(0);
    EXPECT_FALSE(input.isDown(13));
    const TPoint<float> game = input.getMousePoint();
    const TPoint<int> client = input.getClientMousePoint();
    // In the background both the game and the client cursor read as -1 on each axis.
    EXPECT_EQ(game.getX(), -1.0f);
    EXPECT_EQ(game.getY(), -1.0f);
    EXPECT_EQ(client.getX(), -1);
    EXPECT_EQ(client.getY(), -1);
    platform::SetForeground(true);
    input.update(16);
    // Held while the window came back: held, not a new push.
    EXPECT_TRUE(input.isDown(13));
    EXPECT_FALSE(input.isDownEdge(13));
    EXPECT_EQ(input.getClientMousePoint().getX(), 100);
}

// The game point is (client - offset) * scale: ((30 - 10) * 2, (45 - 20) * 2) gives (40, 50), and
// x = 31 later gives 42.
TEST_F(InputTest, TheCursorIsReadOncePerFrameAndScaledFromTheGameAreasCorner)
{
    CInput input;
    input.setScale(2.0f);
    input.setOffset(10.0f, 20.0f);
    platform::SetCursorPosition(30, 45);
    input.update(0);
    TPoint<float> p = input.getMousePoint();
    EXPECT_FLOAT_EQ(p.getX(), 40.0f);
    EXPECT_FLOAT_EQ(p.getY(), 50.0f);
    // A move within the frame is seen in the next one.
    platform::SetCursorPosition(31, 45);
    EXPECT_FLOAT_EQ(input.getMousePoint().getX(), 40.0f);
    input.update(16);
    EXPECT_FLOAT_EQ(input.getMousePoint().getX(), 42.0f);

    // With the cursor at (42, 50), a rectangle whose left or top edge sits on it includes it, and
    // so does one whose right and bottom edges are 42 and 50; edges at 42.5 or 50.5 leave it out.
    EXPECT_TRUE(input.isMouseInRect(Edges(42, 50, 60, 60)));
    EXPECT_TRUE(input.isMouseInRect(Edges(0, 0, 42, 50)));
    EXPECT_FALSE(input.isMouseInRect(Edges(42.5f, 0, 60, 60)));
    EXPECT_FALSE(input.isMouseInRect(Edges(0, 50.5f, 60, 60)));
}

TEST_F(InputTest, ATouchDecidesOnReleaseAndAClickOnPress)
{
    CInput input;
    input.beginSimulation();
    input.setSimulatedMousePoint(TPoint<int>(5, 5));
    input.simulateClick(1);
    input.commitSimulation();
    // After the commit, the simulated point and click amount to four queued states.
    EXPECT_EQ(input.simulationCounter(), 4);
    // The simulated states come in while the real button is down: they win.
    platform::SetKeyDown(1, true);
    input.update(0);
    EXPECT_TRUE(input.isDown(1));
    EXPECT_FALSE(input.isDecide(1));
    EXPECT_EQ(input.getClientMousePoint().getX(), 5);
    // The simulated button is down at frame 0 but decides only at frame 16; it reads up at 32 and
    // the queue is empty by 48.
    input.update(16);
    EXPECT_TRUE(input.isDecide(1));
    input.update(32);
    EXPECT_FALSE(input.isDown(1));
    input.update(48);
    EXPECT_EQ(input.simulationCounter(), 0);
    // The devices again: the held button was pushed after the clear, so it reads as a new push.
    input.update(64);
    EXPECT_TRUE(input.isDecide(1));
    // The client cursor reports the real position of 100 again, no longer the simulated 5.
    EXPECT_EQ(input.getClientMousePoint().getX(), 100);
}

// Before the commit, updates already play the queued states and ignore the real key Z; once every
// queue has run out, Z is read and gives its down edge.
TEST_F(InputTest, SimulationQueuesRunSideBySideUntilTheLongestEnds)
{
    CInput input;
    input.beginSimulation();
    input.simulatePress('X', true);
    input.simulateClick('Y');
    input.simulatePress(300, true);  // beyond the table: ignored
    // Until the commit the simulation goes on and the devices are not read.
    platform::SetKeyDown('Z', true);
    input.update(0);
    EXPECT_FALSE(input.isDown('Z'));
    EXPECT_TRUE(input.isDownEdge('X'));
    EXPECT_TRUE(input.isDownEdge('Y'));
    input.commitSimulation();
    EXPECT_EQ(input.simulationCounter(), 3);  // Y's two states left, plus one
    input.update(16);
    // X was pressed with true and nothing released it, so it stays held while Y's click has
    // finished.
    EXPECT_EQ(input.isDown('X'), true);
    EXPECT_TRUE(input.isUpEdge('Y'));
    // Cancelling X's queue releases it, and the next update reads X as up.
    input.cancelSimulation('X');
    input.update(32);
    EXPECT_FALSE(input.isDown('X'));
    EXPECT_FALSE(input.isDown('Y'));
    input.update(48);
    EXPECT_EQ(input.simulationCounter(), 0);
    input.update(64);
    EXPECT_TRUE(input.isDownEdge('Z'));
}

TEST_F(InputTest, PadButtonsAxesAndHatsBecomeKeys)
{
    struct Case {
        const char* what;
        void (*set)(platform::PadState&);
        std::vector<int> down;
    };
    using P = platform::PadState;
    // Pad buttons 0 to 31 become keys 256 to 287, and a button byte counts only when its top bit
    // is set. Axes count from a magnitude of 500, with 499 still centred. Hat angles are in
    // hundredths of a degree, so 31500 is still up, and a hat whose low 16 bits are all set reads
    // as centred.
    const Case cases[] = {
        {"centred", [](P&) {}, {}},
        {"button 0 and 31", [](P& p) { p.buttons[0] = 0x80; p.buttons[31] = 0xFF; }, {256, 287}},
        {"button byte without the top bit", [](P& p) { p.buttons[3] = 0x7F; }, {}},
        {"X at -500", [](P& p) { p.axes[P::X] = -500; }, {288}},
        {"X at -499 and 499", [](P& p) { p.axes[P::X] = -499; p.axes[P::Y] = 499; }, {}},
        {"Y at 500", [](P& p) { p.axes[P::Y] = 500; }, {291}},
        {"Z both ways", [](P& p) { p.axes[P::Z] = 1000; p.axes[P::Rz] = -1000; }, {293, 298}},
        {"Rx-, Ry+", [](P& p) { p.axes[P::Rx] = -600; p.axes[P::Ry] = 700; }, {294, 297}},
        {"sliders", [](P& p) { p.axes[P::Slider0] = 500; p.axes[P::Slider1] = -500; }, {301, 302}},
        {"hat 0 up at 0", [](P& p) { p.hats[0] = 0; }, {305}},
        {"hat 0 up at 31500", [](P& p) { p.hats[0] = 31500; }, {305}},
        {"hat 0 right at 4500", [](P& p) { p.hats[0] = 4500; }, {306}},
        {"hat 1 down at 13500", [](P& p) { p.hats[1] = 13500; }, {311}},
        {"hat 3 left at 22500", [](P& p) { p.hats[3] = 22500; }, {316}},
        {"hat centred in the low word", [](P& p) { p.hats[2] = 0x1FFFF; }, {}},
    };
    // Every case uses a fresh CInput made after the pad state is set, and it checks all 64 pad
    // keys, so any extra key that reads down fails the case.
    for (const Case& c : cases) {
        P pad;
        c.set(pad);
        platform::SetPadState(pad);
        CInput input;
        ASSERT_TRUE(input.hasPad());
        input.update(0);
        for (int key = 256; key < 320; ++key) {
            const bool expected = std::find(c.down.begin(), c.down.end(), key) != c.down.end();
            EXPECT_EQ(input.isDownEdge(key), expected) << c.what << ": key " << key;
        }
    }
}

TEST_F(InputTest, ALostPadReadingKeepsThePadKeys)
{
    platform::PadState pad;
    pad.buttons[2] = 0x80;
    platform::SetPadState(pad);
    CInput input;
    input.update(0);
    EXPECT_TRUE(input.isDownEdge(258));
    platform::ForgetPad();
    input.update(16);
    // After the pad reading is lost, frame 16 still reports key 258 as a down edge, just as in
    // frame 0.
    EXPECT_TRUE(input.isDownEdge(258));
}

TEST_F(InputTest, AKeyConfigurationAsksOnlyItsOwnInput)
{
    CInput first;
    CInput second;
    CKeyConfig roles(&second);
    roles.addKey(0, 'A');
    platform::SetKeyDown('A', true);
    first.update(1000);
    // Only the input the configuration was given is consulted, so an update of first leaves the
    // role up until second is updated.
    EXPECT_FALSE(roles.isRoleDown(0)) << "the other input saw the key";
    second.update(1000);
    EXPECT_TRUE(roles.isRoleDown(0));
    roles.setInput(nullptr);
    EXPECT_FALSE(roles.isRoleDown(0)) << "with no input every role reads up";
}

}  // namespace
}  // namespace quorvel
