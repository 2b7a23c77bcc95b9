/*
 * Checks the way from a picture to a profile link: reading the QR codes of an image file, taking
 * the first usable link from their texts, and the picker that joins the two. The pictures are
 * drawn here with ZXing's writer and saved in a temporary folder, so the reader works on real
 * files. The picker runs with the real reader and a fake image picker, whose answer a test sets
 * before awaiting it. A picture without a usable code and a file that is no image both end in a
 * MessageException, while a cancelled choice gives no value.
 */
#include "app/common/exception.h"
#include "app/common/picker.h"
#include "app/common/task_runner.h"
#include "app/manager/qr_code_reader.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <gtest/gtest.h>

namespace ov {
namespace {

using testing::await;

// A QR code of `text`, each module `scale` pixels, with a quiet zone.
QImage qrCode(const QString& text, int scale = 4) {
  // A size of 0 by 0 yields one pixel per module, the margin of 4 on each side included, and the
  // enlarging is done below. A code of 21 modules is then 29 wide, or 116 pixels at scale 4.
  const ZXing::BitMatrix bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(text.toStdString(), 0, 0);
  QImage image(bits.width() * scale, bits.height() * scale, QImage::Format_Grayscale8);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int y = 0; y < bits.height(); ++y)
    for (int x = 0; x < bits.width(); ++x)
      if (bits.get(x, y)) painter.fillRect(x * scale, y * scale, scale, scale, Qt::black);
  return image;
}

// The images side by side on one white picture.
QImage sideBySide(const QList<QImage>& images) {
  int width = 0, height = 0;
  // Each image brings 40 pixels of white: 20 at the outer edges and 40 between neighbours. Two
  // images 116 wide give a picture of 312 by 156, with the images at x 20 and 176.
  for (const QImage& i : images) width += i.width() + 40, height = std::max(height, i.height() + 40);
  QImage all(width, height, QImage::Format_RGB32);
  all.fill(Qt::white);
  QPainter painter(&all);
  int x = 20;
  for (const QImage& i : images) {
    painter.drawImage(x, 20, i);
    x += i.width() + 40;
  }
  return all;
}

// Answers with what the test has set, where nullopt stands for a cancelled choice, and records the
// folder each choice was to start in.
struct FakeImagePicker final : ImagePicker {
  std::optional<QString> answer;
  QList<QString> startedIn;
  QCoro::Task<std::optional<QString>> chooseImage(QString initialDirectory) override {
    startedIn.append(initialDirectory);
    co_return std::optional(answer);  // a copy: QCoro moves from a named value it returns
  }
};

TEST(ProfileUrlFromQrCodes, TheFirstUsableTextWins) {
  struct Case {
    QStringList texts;
    std::optional<QString> link;
  };
  // An install-config link yields its url parameter, decoded and trimmed, and only if that is
  // itself a usable link, which a file: address is not. Other links are returned whole apart from
  // the blanks around them. One text holding two links is refused, but a useless text does not
  // stop the search from going on to the next.
  const QList<Case> cases = {
      {{"  https://sub.test/a?token=1  "}, "https://sub.test/a?token=1"},
      {{"ftp://files.test/p.yaml"}, "ftp://files.test/p.yaml"},
      {{"http://user:p@ss@sub.test/x"}, "http://user:p@ss@sub.test/x"},
      {{"ss://YWVzLTEyOC1nY206c2VjcmV0@10.0.0.1:8388#node"}, "ss://YWVzLTEyOC1nY206c2VjcmV0@10.0.0.1:8388#node"},
      {{"clash://install-config?url=%20https%3A%2F%2Fsub.test%2Fp%3Fa%3D1%20"}, "https://sub.test/p?a=1"},
      {{"HARBEX://install-config?url=https://sub.test/h"}, "https://sub.test/h"},
      {{"clashmeta://other-host?url=https%3A%2F%2Fsub.test%2Fp"}, std::nullopt},
      {{"clash://install-config?url=%20%20"}, std::nullopt},
      {{"clash://install-config?url=file%3A%2F%2F%2Fetc%2Fpasswd"}, std::nullopt},
      {{"ss://one\nss://two"}, std::nullopt},
      {{"", "   ", "hello", "mailto:a@b.test", "https://"}, std::nullopt},
      {{"just text", "http://second.test/sub"}, "http://second.test/sub"},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(profileUrlFromQrCodes(c.texts), c.link) << c.texts.join(" | ").toStdString();
}

class QrCodePickerTest : public ::testing::Test {
 protected:
  QString save(const QImage& image, const QString& name) {
    const QString path = dir.path() + "/" + name;
    EXPECT_TRUE(image.save(path));
    return path;
  }
  QTemporaryDir dir;
  FakeImagePicker images;
  // The picker works on this images object and sees answers set later, so images has to be
  // declared before it.
  QrCodePicker picker{images, readQrCodes, [] { return QStringLiteral("/home/u/Downloads"); }};
};

TEST_F(QrCodePickerTest, ReadsTheCodesOfAPictureAndTakesTheUsableOne) {
  // The first code is readable but holds no link, so the picker has to pass over it.
  const QString path = save(sideBySide({qrCode("WIFI:S:home;T:WPA;P:secret;;"), qrCode("https://sub.test/p?token=abc")}), "two.png");
  EXPECT_EQ(readQrCodes(path).size(), 2);
  images.answer = path;
  EXPECT_EQ(await(picker.pickerConfigQRCode()), std::optional<QString>("https://sub.test/p?token=abc"));
  EXPECT_EQ(images.startedIn, QList<QString>{"/home/u/Downloads"});

  // The .jpg ending makes Qt save with lossy compression, which the code has to survive.
  images.answer = save(qrCode("clash://install-config?url=https%3A%2F%2Fsub.test%2Fc"), "link.jpg");
  EXPECT_EQ(await(picker.pickerConfigQRCode()), std::optional<QString>("https://sub.test/c"));
}

TEST_F(QrCodePickerTest, NoUsableCodeIsAClearMessageAndCancellingIsNothing) {
  QImage blank(200, 200, QImage::Format_RGB32);
  blank.fill(Qt::white);
  // A picture with no code at all and one whose code is no link must give the same message.
  for (const QString& path : {save(blank, "blank.png"), save(qrCode("not a link"), "text.png")}) {
    images.answer = path;
    try {
      await(picker.pickerConfigQRCode());
      ADD_FAILURE() << path.toStdString();
    } catch (const MessageException& e) {
      EXPECT_EQ(e.message(), "Please upload a valid QR code");
    }
  }
  // Cancelling must not throw, as there is nothing to tell the user.
  images.answer.reset();
  EXPECT_EQ(await(picker.pickerConfigQRCode()), std::nullopt);
}

TEST_F(QrCodePickerTest, AFileThatIsNoImageFailsWithItsOwnError) {
  // The name ends like an image but the content is text, so loading fails before any code is
  // looked for.
  QFile file(dir.path() + "/notes.png");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("plain text");
  file.close();
  images.answer = file.fileName();
  try {
    await(picker.pickerConfigQRCode());
    ADD_FAILURE();
  } catch (const MessageException& e) {
    // The message has to name the file, so it can be told from the one for a missing code; the
    // text after the name is left open.
    EXPECT_TRUE(e.message().startsWith("Cannot read the image " + file.fileName())) << e.message().toStdString();
  }
}

}  // namespace
}  // namespace ov
