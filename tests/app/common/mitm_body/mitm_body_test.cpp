// Reading captured bodies: kinds, charsets, JSON, previews, Protobuf and gRPC dumps, the strict
// text forms and the hex lines. The charset stage runs against the real native transcoder.

#include "app/common/mitm_body.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/common/app_localizations.h"
#include "app/common/compress.h"
#include "app/common/task_runner.h"
#include "app/l10n/l10n.h"
#include "app/orvane_api/orvane_lib.h"

namespace ov {
namespace {

using testing::await;

const QString kNote = QStringLiteral("Inflates past 8 MB; shown compressed");

MitmBody bodyOf(const QByteArray& bytes, bool truncated = false, const QString& encoding = {}) {
  return MitmBody{QString::fromLatin1(bytes.toBase64()), truncated, encoding};
}

MitmBodyContent read(const QByteArray& bytes, const QString& contentType, bool truncated = false) {
  return readMitmBody(bodyOf(bytes, truncated), contentType, kNote);
}

QByteArray hex(const char* digits) { return QByteArray::fromHex(digits); }

// One gRPC frame: flag byte, big-endian length, payload.
QByteArray frame(quint8 flag, const QByteArray& payload) {
  QByteArray out(1, char(flag));
  const quint32 n = quint32(payload.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.append(char((n >> shift) & 0xff));
  return out + payload;
}

TEST(MitmBodyRead, KindsLanguagesAndCharsets) {
  const QByteArray controls2 = QByteArray(99, 'a') + '\x01' + QByteArray(99, 'b') + '\x02';  // 200 units
  const QByteArray controls3 = QByteArray(98, 'a') + '\x01' + '\x03' + QByteArray(99, 'b') + '\x02';
  struct Case {
    const char* name;
    QByteArray bytes;
    QString contentType;
    QString encoding;
    MitmBodyKind kind;
    Language language;
    QString charset;
  };
  const Case cases[] = {
      {"coded body is binary whatever its type", "{}", "application/json", "br", MitmBodyKind::binary,
       Language::text, ""},
      {"svg is text", "<svg/>", "image/svg+xml", "", MitmBodyKind::text, Language::xml, ""},
      {"png is an image", hex("89504e47"), "image/png", "", MitmBodyKind::image, Language::text, ""},
      {"two controls in 200 units", controls2, "text/plain", "", MitmBodyKind::text, Language::text, ""},
      {"three controls in 200 units", controls3, "text/plain", "", MitmBodyKind::binary, Language::text, ""},
      {"one NUL", QByteArray("abc\0def", 7), "text/plain", "", MitmBodyKind::binary, Language::text, ""},
      {"charset in the type", "plain", "text/html; charset=GBK", "", MitmBodyKind::text, Language::xml, "gbk"},
      {"parameter name in any case", "plain", "text/plain; Charset=GBK", "", MitmBodyKind::text, Language::text,
       "gbk"},
      {"quoted charset", "x", "text/plain; charset=\"Shift_JIS\"", "", MitmBodyKind::text, Language::text,
       "shift_jis"},
      {"meta tag in the body", "<html><head><meta charset=\"gb2312\"></head></html>", "text/html", "",
       MitmBodyKind::text, Language::xml, "gb2312"},
      {"xml declaration without type", "<?xml version=\"1.0\" encoding='EUC-JP'?><a/>", "", "", MitmBodyKind::text,
       Language::text, "euc-jp"},
      {"markup not sniffed for plain text", "<meta charset=\"gb2312\">", "text/plain", "", MitmBodyKind::text,
       Language::text, ""},
      {"declared UTF-8 needs nothing", "abc", "text/plain; charset=UTF-8", "", MitmBodyKind::text,
       Language::text, ""},
      {"javascript", "var a;", "application/javascript", "", MitmBodyKind::text, Language::javaScript, ""},
      {"untyped text", "hello", "", "", MitmBodyKind::text, Language::text, ""},
      {"malformed UTF-8 without charset", "abc\xff", "text/plain", "", MitmBodyKind::binary, Language::text, ""},
      {"malformed UTF-8 with charset waits for stage 2", hex("c4e3bac3"), "text/plain; charset=gbk", "",
       MitmBodyKind::binary, Language::text, "gbk"},
  };
  for (const Case& c : cases) {
    const MitmBodyContent content = readMitmBody(bodyOf(c.bytes, false, c.encoding), c.contentType, kNote);
    EXPECT_EQ(content.kind, c.kind) << c.name;
    EXPECT_EQ(content.language, c.language) << c.name;
    EXPECT_EQ(content.charset, c.charset) << c.name;
    EXPECT_EQ(content.encoding, c.encoding) << c.name;
    EXPECT_EQ(content.bytes, c.bytes) << c.name;
    EXPECT_EQ(content.format, MitmBodyFormat::plain) << c.name;
  }
  const MitmBodyContent two = read(controls2, "text/plain");
  EXPECT_EQ(two.text.count(QChar(0xFFFD)), 2);
  EXPECT_TRUE(two.text.endsWith(QChar(0xFFFD)));
}

TEST(MitmBodyRead, MalformedUtf8IsAllowedOnlyInATruncatedBody) {
  // The recorded start of a body cuts "é" after its first byte.
  const QByteArray cut = QByteArray("caf") + '\xc3';
  const MitmBodyContent lossy = read(cut, "text/plain", true);
  EXPECT_EQ(lossy.kind, MitmBodyKind::text);
  EXPECT_EQ(lossy.text, QStringLiteral("caf\uFFFD"));
  EXPECT_TRUE(lossy.truncated);
  EXPECT_EQ(read(cut, "text/plain", false).kind, MitmBodyKind::binary);

  EXPECT_EQ(mitmBodyText(cut, true), QStringLiteral("caf\uFFFD"));
  EXPECT_EQ(mitmBodyText(cut, false), std::nullopt);
  EXPECT_EQ(mitmBodyText("tab\tline\r\n"), QStringLiteral("tab\tline\r\n"));
  EXPECT_EQ(mitmBodyText("bell\x07"), std::nullopt);  // strict: no 1 % allowance
  // A byte order mark is a character of the text, not dropped.
  EXPECT_EQ(mitmBodyText("\xef\xbb\xbfx"), QStringLiteral("\uFEFFx"));
}

TEST(MitmBodyRead, JsonIsIndentedInItsOrderAndBadJsonKeepsItsText) {
  const MitmBodyContent untyped = read("  [1,{\"b\":2,\"a\":[]},{}]", "");
  EXPECT_EQ(untyped.language, Language::json);
  EXPECT_EQ(untyped.text, QStringLiteral("[\n  1,\n  {\n    \"b\": 2,\n    \"a\": []\n  },\n  {}\n]"));

  const MitmBodyContent bad = read("{\"a\":", "application/json; charset=utf-8");
  EXPECT_EQ(bad.language, Language::json);
  EXPECT_EQ(bad.text, QStringLiteral("{\"a\":"));

  // Strings are written again with only the escapes they need; numbers keep their digits.
  EXPECT_EQ(read(R"({"s":"a\/b\u0041\u001F\"\u00e9","n":-1.50E+2,"big":123456789012345678901234567890})", "").text,
            QStringLiteral("{\n  \"s\": \"a/bA\\u001f\\\"\u00e9\",\n  \"n\": -1.50E+2,\n"
                           "  \"big\": 123456789012345678901234567890\n}"));
  struct Invalid {
    const char* name;
    QByteArray text;
  };
  const Invalid invalid[] = {
      {"trailing comma", "[1,]"},
      {"raw control in a string", "[\"a\tb\"]"},
      {"bad escape", "[\"\\x\"]"},
      {"short unicode escape", "[\"\\u00\"]"},
      {"leading zero", "[01]"},
      {"two values", "[1] [2]"},
      {"unclosed", "[{\"a\": 1}"},
      {"deeper than 512 levels", QByteArray(600, '[') + QByteArray(600, ']')},
      {"indents past the budget", QByteArray(500, '[') + "1" + QByteArray(200000, ',').replace(",", ",1") +
                                      QByteArray(500, ']')},
  };
  for (const Invalid& c : invalid) {
    const MitmBodyContent content = read(c.text, "application/json");
    EXPECT_EQ(content.text, QString::fromLatin1(c.text)) << c.name;
    EXPECT_EQ(content.language, Language::json) << c.name;
  }
}

TEST(MitmBodyRead, PreviewEndsBeforeThe30thLineFeedAndAt3000Units) {
  QByteArray lines;
  for (int i = 0; i < 5000; ++i) lines += "line " + QByteArray::number(i) + '\n';
  const MitmBodyContent content = read(lines, "text/plain");
  EXPECT_EQ(content.preview.count(u'\n'), 29);
  EXPECT_TRUE(content.preview.endsWith(QStringLiteral("\nline 29")));
  EXPECT_EQ(content.text.size(), lines.size());

  const MitmBodyContent wide = read(QByteArray(5000, 'x'), "text/plain");
  EXPECT_EQ(wide.preview.size(), 3000);
}

TEST(MitmBodyProtobuf, FieldsAsTheDumpShowsThem) {
  struct Case {
    const char* name;
    QByteArray bytes;
    std::optional<QString> text;
  };
  const QByteArray long300 = QByteArray(300, '\x00');
  const Case cases[] = {
      {"varint", hex("089601"), QStringLiteral("1: 150")},
      {"text", hex("0a03616263"), QStringLiteral("1: \"abc\"")},
      {"text with escapes", hex("0a04") + "a\"\n\\", QStringLiteral("1: \"a\\\"\\n\\\\\"")},
      {"empty text", hex("0a00"), QStringLiteral("1: \"\"")},
      {"64-bit", hex("110100000000000000"), QStringLiteral("2: 0x0000000000000001")},
      {"32-bit", hex("25efbeadde"), QStringLiteral("4: 0xdeadbeef")},
      {"negative varint as unsigned", hex("08ffffffffffffffffff01"), QStringLiteral("1: 18446744073709551615")},
      {"nested message", hex("1a03089601"), QStringLiteral("3 {\n  1: 150\n}")},
      {"bytes", hex("2202fffe"), QStringLiteral("4: <fffe>")},
      {"repeated fields in wire order", hex("08011002 0803"), QStringLiteral("1: 1\n2: 2\n1: 3")},
      {"field number 0", hex("0096"), std::nullopt},
      {"group wire type", hex("0b"), std::nullopt},
      {"wire type 7", hex("0f01"), std::nullopt},
      {"overlong varint", hex("08ffffffffffffffffffff01"), std::nullopt},
      {"length past the end", hex("0a05616263"), std::nullopt},
      {"field number past 2^29-1", hex("f8ffffff1001"), std::nullopt},
      {"empty", QByteArray(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(mitmProtobufText(c.bytes), c.text) << c.name;

  // A bytes field longer than 256 shows its first 256 bytes and its length.
  const auto longField = mitmProtobufText(hex("2aac02") + QByteArray(300, '\x01'));
  ASSERT_TRUE(longField);
  EXPECT_EQ(*longField, QStringLiteral("5: <") + QString(512, u'0').replace(QStringLiteral("00"), QStringLiteral("01")) +
                            QStringLiteral("… 300 bytes>"));
}

TEST(MitmBodyProtobuf, NestingIsExaminedTo16LevelsAndCutBodiesKeepTheirFirstFields) {
  // 17 levels of field 1 around a varint: the innermost examined message is at depth 16.
  QByteArray message = hex("0801");
  for (int i = 0; i < 17; ++i) message = hex("0a") + char(message.size()) + message;
  const auto text = mitmProtobufText(message);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->count(u'{'), 16);
  EXPECT_TRUE(text->contains(QStringLiteral("1: <0801>")));

  const QByteArray firstComplete = hex("089601") + hex("0a05ab");
  EXPECT_EQ(mitmProtobufText(firstComplete, true), QStringLiteral("1: 150"));
  EXPECT_EQ(mitmProtobufText(firstComplete, false), std::nullopt);
  EXPECT_EQ(mitmProtobufText(hex("0a05ab"), true), std::nullopt);
}

TEST(MitmBodyProtobuf, GuessedOnlyUntypedBodiesUnderSmallFieldNumbers) {
  const QByteArray field70000 = hex("80972201");  // field 70000, varint 1
  const QByteArray field1 = hex("08ff01");
  EXPECT_EQ(read(field70000, "").kind, MitmBodyKind::binary);
  const MitmBodyContent typed = read(field70000, "application/x-protobuf");
  EXPECT_EQ(typed.format, MitmBodyFormat::protobuf);
  EXPECT_EQ(typed.text, QStringLiteral("70000: 1"));

  const MitmBodyContent guessed = read(field1, "application/octet-stream");
  EXPECT_EQ(guessed.kind, MitmBodyKind::text);
  EXPECT_EQ(guessed.format, MitmBodyFormat::protobuf);
  EXPECT_EQ(guessed.text, QStringLiteral("1: 255"));
  EXPECT_EQ(read(field1, "application/zip").kind, MitmBodyKind::binary);
  EXPECT_EQ(read(field1, "", true).kind, MitmBodyKind::binary);  // a cut body is not guessed at
}

TEST(MitmBodyGrpc, FramesTrailersAndCompression) {
  struct Case {
    const char* name;
    QByteArray bytes;
    bool cut;
    std::optional<QString> text;
  };
  const Case cases[] = {
      {"empty message", frame(0, {}), false, QStringLiteral("# 1\n<>")},
      {"message and trailers", frame(0, hex("089601")) + frame(0x80, " grpc-status: 0\r\n"), false,
       QStringLiteral("# 1\n1: 150\n# 2\ngrpc-status: 0")},
      {"gzip frame", frame(1, testing::gzip(hex("089601"))), false, QStringLiteral("# 1\n1: 150")},
      {"zlib frame", frame(1, testing::zlib(hex("089601"))), false, QStringLiteral("# 1\n1: 150")},
      {"compressed frame that does not inflate", frame(1, "xyz"), false, QStringLiteral("# 1\n<78797a>")},
      {"not a message", frame(0, hex("ff")), false, QStringLiteral("# 1\n<ff>")},
      {"cut last frame of a whole body", frame(0, hex("089601")) + hex("0000000009"), false, std::nullopt},
      {"cut last frame of a truncated body", frame(0, hex("089601")) + hex("0000000009ab"), true,
       QStringLiteral("# 1\n1: 150")},
      {"frame longer than the body", hex("0000000010089601"), false, std::nullopt},
      {"bytes after the last frame", frame(0, {}) + hex("00"), false, std::nullopt},
      {"no frame", hex("0000"), false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(mitmGrpcText(c.bytes, kNote, c.cut), c.text) << c.name;

  // A gRPC type that is not framing falls back to a plainer form; plain Protobuf is not tried.
  const MitmBodyContent notFramed = read(hex("0000000010089601"), "application/grpc");
  EXPECT_EQ(notFramed.kind, MitmBodyKind::binary);
  EXPECT_EQ(notFramed.format, MitmBodyFormat::plain);
  const MitmBodyContent framed = read(frame(0, hex("089601")), "application/grpc+proto");
  EXPECT_EQ(framed.format, MitmBodyFormat::protobuf);
  EXPECT_EQ(framed.preview, QStringLiteral("# 1\n1: 150"));
}

TEST(MitmBodyGrpc, InflationStopsAtEightMebibytesForTheWholeBody) {
  const QByteArray bomb = testing::gzip(QByteArray(kMitmGrpcInflateBudget + 1, '\0'));
  const auto over = mitmGrpcText(frame(1, bomb), kNote, false);
  ASSERT_TRUE(over);
  EXPECT_TRUE(over->startsWith(QStringLiteral("# 1\n") + kNote + QStringLiteral("\n<1f8b")));
  EXPECT_TRUE(over->endsWith(QStringLiteral(" %1 bytes>").arg(bomb.size())));

  // Two frames of 5 MiB each: the second passes what is left of the budget.
  const QByteArray half = testing::gzip(QByteArray(5 * 1024 * 1024, '\0'));
  const auto two = mitmGrpcText(frame(1, half) + frame(1, half), kNote, false);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->count(kNote), 1);
  EXPECT_GE(two->indexOf(QStringLiteral("# 2\n") + kNote), 0);
}

TEST(MitmBodyText, CopyTextAndHeaderLookup) {
  EXPECT_EQ(mitmBodyCopyText(bodyOf("plain text")), QStringLiteral("plain text"));
  const MitmBody binary = bodyOf(hex("00ff"));
  EXPECT_EQ(mitmBodyCopyText(binary), binary.data);
  const MitmBody coded = bodyOf("still text", false, "gzip");
  EXPECT_EQ(mitmBodyCopyText(coded), coded.data);

  OrderedMap<QString, QList<QString>> headers;
  headers.insert(QStringLiteral("content-type"), {});
  headers.insert(QStringLiteral("Content-Type"), {QStringLiteral("text/html"), QStringLiteral("text/plain")});
  EXPECT_EQ(mitmHeaderValue(headers, QStringLiteral("CONTENT-TYPE")), QStringLiteral("text/html"));
  EXPECT_EQ(mitmHeaderValue(headers, QStringLiteral("location")), QString());
}

TEST(MitmBodyText, DataThatIsNotBase64FailsWithAFormatErrorTheUserCanRead) {
  const MitmBody damaged{QStringLiteral("not*base64"), false, {}};
  EXPECT_THROW(readMitmBody(damaged, {}, kNote), MitmBodyFormatError);
  EXPECT_THROW(mitmBodyCopyText(damaged), MitmBodyFormatError);
  const std::exception_ptr error = std::make_exception_ptr(MitmBodyFormatError());
  EXPECT_EQ(userFacingErrorMessage(error, AppLocalizationsEn()),
            QStringLiteral("The recorded body is damaged: its data is not valid Base64"));
  EXPECT_NE(userFacingErrorMessage(error, AppLocalizationsFr()), userFacingErrorMessage(error, AppLocalizationsEn()));
}

TEST(MitmBodyHex, LinesAndOffsets) {
  EXPECT_EQ(mitmHexLine("abc", 0, 16), QStringLiteral("000000  61 62 63 ") + QString(13 * 3, u' ') +
                                           QStringLiteral(" abc"));
  EXPECT_EQ(mitmHexLine(hex("0aff41"), 0, 4), QStringLiteral("000000  0a ff 41     ..A"));
  const QByteArray seventeen = QByteArray(16, 'x') + 'A';
  EXPECT_EQ(mitmHexLine(seventeen, 16, 16), QStringLiteral("000010  41 ") + QString(15 * 3, u' ') +
                                                QStringLiteral(" A"));
  // The character column of a short last line lines up with the full lines above.
  EXPECT_EQ(mitmHexLine(seventeen, 16, 16).indexOf(u'A', 10), mitmHexLine(seventeen, 0, 16).indexOf(u'x', 10));

  struct Digits {
    qint64 length;
    int digits;
  };
  for (const Digits d : {Digits{0, 6}, Digits{3, 6}, Digits{0xffffff, 6}, Digits{0x1000000, 7},
                         Digits{0x10000000, 8}})
    EXPECT_EQ(mitmHexOffsetDigits(d.length), d.digits) << d.length;
}

// ---- the charset stage ----------------------------------------------------------------------

class MitmBodyCharset : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!OrvaneLib::instance().isInitialized()) await(OrvaneLib::instance().init());
  }
};

TEST_F(MitmBodyCharset, DeclaredCharsetsAreReadThroughTheNativeTranscoder) {
  const QString gbk = QStringLiteral("text/html; charset=GBK");
  const MitmBodyContent text = await(decodeMitmBody(bodyOf(hex("3c703ec4e3bac33c2f703e")), gbk, kNote));
  EXPECT_EQ(text.kind, MitmBodyKind::text);
  EXPECT_EQ(text.text, QStringLiteral("<p>你好</p>"));
  EXPECT_EQ(text.language, Language::xml);
  EXPECT_EQ(text.charset, QString());

  // An unknown charset leaves the stage-1 content (binary, still naming the charset).
  const QByteArray latin = hex("e9e8");
  const MitmBodyContent unknown =
      await(decodeMitmBody(bodyOf(latin), QStringLiteral("text/plain; charset=x-no-such-set"), kNote));
  EXPECT_EQ(unknown, read(latin, QStringLiteral("text/plain; charset=x-no-such-set")));
  EXPECT_EQ(unknown.kind, MitmBodyKind::binary);

  // A truncated GBK body that cuts its last character is transcoded lossily.
  const MitmBodyContent cut = await(decodeMitmBody(bodyOf(hex("c4e3c4"), true), gbk, kNote));
  EXPECT_EQ(cut.kind, MitmBodyKind::text);
  EXPECT_TRUE(cut.text.startsWith(QStringLiteral("你")));

  // ASCII text under a declared charset is shown at once and stays text after stage 2.
  const MitmBodyContent ascii = await(decodeMitmBody(bodyOf("hello"), gbk, kNote));
  EXPECT_EQ(ascii.text, QStringLiteral("hello"));
  EXPECT_EQ(ascii.charset, QString());
}

TEST_F(MitmBodyCharset, AFailingTranscoderOrUnreadableResultKeepsTheFirstStage) {
  const QByteArray bytes = hex("c4e3");
  const QString type = QStringLiteral("text/plain; charset=gbk");
  const MitmBodyContent first = read(bytes, type);
  MitmCharsetTranscoder failing = [](QByteArray, QString, bool) -> QCoro::Task<std::optional<QByteArray>> {
    throw std::runtime_error("bridge down");
    co_return std::nullopt;
  };
  EXPECT_EQ(await(decodeMitmBody(bodyOf(bytes), type, kNote, failing)), first);
  EXPECT_EQ(readMitmCharsetText(first, QByteArray("a\0b", 3), type), first);
}

}  // namespace
}  // namespace ov
