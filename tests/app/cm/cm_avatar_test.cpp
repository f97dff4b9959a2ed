// The client header's avatar: the Login's picture (inline or from a web address on loopback) with rounded
// corners, else the initial on the name's colour.
#include <QBuffer>
#include <QImage>
#include <QLabel>

#include "cm_fixture.h"
#include "common/formatting.h"
#include "common/text_contrast.h"
#include "common/widgets/avatar.h"
#include "qt_test_support.h"
#include "scripted_http_server.h"

namespace cm_test {
namespace {

// One flat colour in a lossless format: it stays the same when the picture is scaled up, so the
// tests can compare exact pixels. The bytes are returned as a std::string, which keeps embedded
// zero bytes.
std::string pngOf(QColor colour) {
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

std::string inlinePng(QColor colour) {
  return "data:image/png;base64," + QByteArray::fromStdString(pngOf(colour)).toBase64().toStdString();
}

class CmAvatarTest : public CmPageTest {
 protected:
  std::shared_ptr<HostConnection> open(const std::string& name, const std::string& avatar) {
    data::Login login = loginOf(40, name, true);
    login.avatar = avatar;
    return connect(login);
  }
  template <typename T = QLabel>
  T* shown(const QString& objectName) {
    for (T* w : page_->findChildren<T*>(objectName)) {
      if (w->isVisibleTo(page_.get())) return w;
    }
    return nullptr;
  }
  // The initial's text, or none when no initial is shown.
  std::optional<std::string> initial() {
    QLabel* label = shown("avatar");
    if (!label) return std::nullopt;
    return label->text().toStdString();
  }
  // A picture label whose pixmap is still null counts as no picture, so a test can wait on this
  // until the image is really there.
  bool showsPicture() {
    QLabel* picture = shown("avatarPicture");
    return picture && !picture->pixmap().isNull();
  }
};

struct InitialCase {
  const char* name;
  std::string clientName;
  std::string avatar;
  std::string initial;
};
// GoogleTest finds this by the argument's namespace, so it has to stay beside the struct. Failures
// then show the case's name instead of its raw bytes.
void PrintTo(const InitialCase& c, std::ostream* out) { *out << c.name; }

class Initials : public CmAvatarTest, public testing::WithParamInterface<InitialCase> {};

TEST_P(Initials, ShowTheFirstCharacterOnTheNamesColour) {
  auto host = open(GetParam().clientName, GetParam().avatar);
  ASSERT_TRUE(host);
  ASSERT_TRUE(settle([&] { return initial().has_value(); }));
  EXPECT_EQ(*initial(), GetParam().initial);
  EXPECT_FALSE(showsPicture());
  EXPECT_EQ(shown("avatar")->size(), QSize(70, 70));
  // The name's colour, deepened until the white initial reads on it.
  const QColor named = QColor::fromRgba(common::str2color(GetParam().clientName));
  // The expected colour is worked out from the client's name with the same helpers, then looked
  // for in the style sheet as "#rrggbb" text. The test therefore pins which colour is used, not a
  // fixed value.
  const QString colour = common::darkenedUnder(named, Qt::white).name();
  EXPECT_TRUE(shown("avatar")->styleSheet().contains("background: " + colour)) << shown("avatar")->styleSheet().toStdString();
}

// An avatar that yields no image must end like no avatar at all: Bob's inline data and Cy's bare
// file name both fall back to the first character, "B" and "C". A client without a name gets "?".
INSTANTIATE_TEST_SUITE_P(Avatars, Initials,
                         testing::Values(InitialCase{"NoPicture", "Ann", "", "A"},
                                         InitialCase{"EmptyName", "", "", "?"},
                                         InitialCase{"BrokenInlinePicture", "Bob", "data:image/png;base64,AAAA", "B"},
                                         InitialCase{"NotAPicture", "Cy", "avatar.png", "C"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CmAvatarTest, AnInlinePictureIsShownWithRoundedCorners) {
  auto host = open("Ann", inlinePng(Qt::red));
  ASSERT_TRUE(host);
  ASSERT_TRUE(settle([&] { return showsPicture(); }));
  EXPECT_FALSE(initial());
  // Three points of the 70 by 70 image are probed: the centre (35, 35), the corner (1, 1), which
  // must be fully transparent, and the middle of the top edge (35, 1), which must be opaque. The
  // last one tells rounded corners from a picture that is cut or inset all round.
  const QImage image = shown("avatarPicture")->pixmap().toImage();
  EXPECT_EQ(image.size(), QSize(70, 70));
  EXPECT_EQ(image.pixelColor(35, 35), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0) << "the corner is not rounded off";
  EXPECT_EQ(image.pixelColor(35, 1), QColor(Qt::red)) << "the edge between the corners is cut";
}

TEST_F(CmAvatarTest, AWebPictureReplacesTheInitialOnceItArrives) {
  // Every card built anew (each reload of the list) asks again.
  ScriptedHttpServer server({{200, pngOf(Qt::blue)}}, true);
  auto host = open("Ann", server.url("/avatar.png"));
  ASSERT_TRUE(host);
  ASSERT_TRUE(settle([&] { return showsPicture(); }));
  EXPECT_EQ(shown("avatarPicture")->pixmap().toImage().pixelColor(35, 35), QColor(Qt::blue));
  // The initial may go a moment after the picture appears, so its absence is waited for and not
  // checked at once.
  EXPECT_TRUE(settle([&] { return !initial(); })) << "the initial stays over the picture";
  ASSERT_FALSE(server.requestLines.empty());
  // The number of requests is left open, since a rebuilt card asks again; only the first one is
  // compared.
  EXPECT_EQ(server.requestLines[0], "GET /avatar.png HTTP/1.1");
}

TEST_F(CmAvatarTest, AFailedDownloadKeepsTheInitial) {
  ScriptedHttpServer server({{404, "missing"}});
  auto host = open("Ann", server.url("/avatar.png"));
  ASSERT_TRUE(host);
  ASSERT_TRUE(settle([&] { return !server.requestLines.empty(); }));
  // The request line is recorded before the page has dealt with the answer. Without this pause the
  // checks below could pass merely because the 404 had not arrived yet.
  test_support::pumpFor(std::chrono::milliseconds(50));
  // An empty optional is unequal to "A", so this also proves that the initial is shown.
  EXPECT_EQ(initial(), "A");
  EXPECT_FALSE(showsPicture());
}

// The avatar builder itself, as the Account tab calls it: size 44 and no fallback.
TEST_F(CmAvatarTest, AnAddressWithBlanksAroundItLoadsAndAFailedPictureTakesNoRoom) {
  // The answers are used up in order, so the order of the cases matters: the first web address
  // gets the picture, the second the 404, and the inline picture must ask for nothing, which the
  // final count of 2 confirms.
  ScriptedHttpServer server({{200, pngOf(Qt::blue)}, {404, "missing"}});
  struct Case {
    const char* name;
    std::string avatar;
    QSize size;     // once the picture has arrived or failed
    bool picture;
  };
  for (const Case& c : {Case{"web address in blanks", "  " + server.url("/a.png") + " \n", QSize(44, 44), true},
                        Case{"missing web picture", server.url("/b.png"), QSize(0, 0), false},
                        Case{"inline picture in blanks", " " + inlinePng(Qt::red) + " ", QSize(44, 44), true}}) {
    SCOPED_TRACE(c.name);
    // Taken before the view is built, so that the wait below is for this case's own request and
    // not for one left from an earlier round.
    const size_t asked = server.requestLines.size();
    std::unique_ptr<QWidget> view(common::buildAvatarWidget(window(), c.avatar, 44));
    ASSERT_TRUE(view) << "a picture address gives a view";
    auto* label = qobject_cast<QLabel*>(view.get());
    ASSERT_TRUE(label);
    if (c.avatar.find("http") != std::string::npos) ASSERT_TRUE(settle([&] { return server.requestLines.size() > asked; }));
    // Ends on either outcome, a pixmap or a size other than 44 by 44. The result is ignored
    // because the expectations below decide which outcome was right, and they also fail after a
    // timeout.
    settle([&] { return !label->pixmap().isNull() || view->size() != QSize(44, 44); });
    EXPECT_EQ(!label->pixmap().isNull(), c.picture);
    // Equal minimum and maximum sizes mean a fixed size. For the failed picture both are 0 by 0,
    // so a layout gives it no room.
    EXPECT_EQ(view->minimumSize(), c.size);
    EXPECT_EQ(view->maximumSize(), c.size);
  }
  ASSERT_EQ(server.requestLines.size(), 2u);
  EXPECT_EQ(server.requestLines[0], "GET /a.png HTTP/1.1");
}

}  // namespace
}  // namespace cm_test
