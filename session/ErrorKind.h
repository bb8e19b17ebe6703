// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

// What went wrong, as a value: made where it happens, carried unchanged upward by the
// exceptions of Exceptions.h (and across the driver module's boundary as a kind and its
// arguments), and worded only where it meets the user: Messages::wording() in ui/, with
// the translations of translations/*.ts. Nothing ever parses a sentence back.
//
// To add a sentence: a kind below (before Count), its English text in sourceText()
// (ErrorKind.cpp; the compiler refuses a kind without one), then its translation in both
// .ts files (`cmake --build build --target update_translations` lists it there). The
// language test fails while a kind lacks a translation or a translation lost a %n.
//
// A sentence written elsewhere as a finished English text (throw EDatabaseError("...")) is
// still shown, as written, through the kind Text; give it a kind of its own to have it
// translated. The kinds' numbers cross the driver module's boundary: the module and the
// program are built and installed together.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class ErrorKind : std::int32_t {
    // No words of the program: the text as written (the server's or the client library's
    // own text, a value filled in, or a sentence that has no kind yet).
    Text,
    // No words either: the arguments, one per line, joined by "\r\n".
    Lines,

    // Questions and captions of the boxes.
    DeleteRecordQuestion,
    ConfirmCaption,
    RefreshDiscardQuestion,
    CloseDiscardQuestion,
    RefreshDiscardInDoubtQuestion,
    CloseDiscardInDoubtQuestion,
    ApplicationErrorCaption,
    UnexpectedError,
    OperationAborted,
    // The full stop an error box or the start-up failure text adds after a message.
    FullStop,

    // The records and their fields.
    FieldRequired,
    InvalidIntegerValue,
    RecordChanged,
    RecordLocked,
    MoreThanOneRecord,
    FieldNotFound,
    TypeMismatch,
    SizeMismatch,
    RowsBeforeColumns,
    NoColumns,
    ApplyBeforeRefresh,
    ClosedDataSet,
    EmptyDataSet,
    NotEditing,
    InvalidCachedInteger,
    CachedValueTooLong,
    RecordCacheFull,
    MaxErrorsNotZero,
    // Tables that cannot roll back.
    NoRollbackCannotLock,
    NoRollbackInTransaction,
    SavedBeforeFailure,
    NoRollbackNote,

    // A lost connection, and a save whose outcome is unknown.
    LostDuringTransaction,
    InDoubtReread,
    InDoubtNotResent,
    InDoubtKeptSince,
    InDoubtUnknown,
    InDoubtNothingResent,
    InDoubtTableUnreadable,
    InDoubtSessionNotEnded,
    InDoubtServerUnreachable,
    InDoubtServerUnidentified,
    InDoubtOtherServer,
    ChangeAdded,
    ChangeDeleted,
    ChangeChanged,
    EmptyValue,

    // Cancel in the progress window.
    CancelledWhileWaiting,
    CancelledPending,
    CancelledInDoubt,
    StartCancelled,

    // The connection's settings.
    MissingDriverName,
    LibraryNameNotSet,
    ConnectionNameMissing,
    MissingDatabase,
    UnableToLoad,
    UnableToFindProcedure,
    HostNameFault,
    HostListBadPort,
    HostListEmptyEntry,
    HostListBadBrackets,
    HostListTextAfterBrackets,
    HostListNoHost,
    HostListBlankInName,
    Named, // "%1: %2": a setting's or a component's name in front of its error
    UnreadableTlsFile,

    // A failed driver call.
    DriverErrorLine,
    ServerErrorLine,
    UnknownErrorCode,
    StatusNoMemory,
    StatusInvalidHandle,
    StatusNotSupported,
    StatusInvalidParam,
    StatusInvalidLogin,
    StatusConnectionFailed,
    StatusClientLibrary,
    CannotLoadLibrary,
    LibraryLacksFunction,

    // The driver's own sentences.
    NotConnected,
    OutOfSync,
    ParameterCountMismatch,
    NotPrepared,
    NoSuchParameter,
    ParameterWithoutValue,
    InvalidPort,
    InvalidTimeLimit,
    NoClientHandle,
    UnknownIsolationLevel,
    InvalidSslMode,
    NoSystemAuthorities,
    NoTlsOffered,
    NoTlsOfferedBecause,
    CertificateNameMismatch,
    CertificateNotTrusted,
    TlsSetupFailed,
    OrServerNeedsTls,
    LoginMethodOld,
    LoginMethodRevealing,
    LoginMethodUnknown,
    LoginMethodNotAllowed,
    LoginMethodSha256,
    FullAuthenticationRefused,
    NotAPublicKey,
    PasswordEncryptionFailed,
    GreetingUnchecked,
    ConnectCancelled,
    LoginMethodsUnrestricted,

    // The settings file and the keyring.
    SettingsFileNotOwn,
    SettingsFileWritable,
    SettingsFolderNotOwn,
    SettingsFolderWritable,
    LibrarySearchPathWarning,
    RelativeLibraryPath,
    LibraryNotFound,
    BadPortSetting,
    BadTimeLimitSetting,
    ReadableKeyFile,
    KeyringNoService,
    KeyringNoEntry,
    KeyringLocked,
    KeyringNoAnswer,
    SettingsLineFault,
    SectionHeaderUnclosed,
    UnknownSectionNamed,
    UnknownSection,
    ExpectedNameValue,
    SettingWithoutName,
    SettingOutsideSectionNamed,
    SettingOutsideSection,
    UnknownConnectionSettingNamed,
    UnknownConnectionSetting,
    UnreadableSettingsFile,
    NotARegularFile,
    SettingsFileTooLarge,
    ReadableSettingsFile,
    KeyringSlow,

    // The start-up failure.
    StartupException,
    FailureReason,
    SettingsFileRead,
    SettingsFileNone,

    Count // not a kind: the number of kinds
};

/// One error (or one sentence of the program), with what is filled into it.
struct Problem {
    ErrorKind kind = ErrorKind::Text;
    /// Filled in for %1, %2, ... in order; each is worded in turn, so that a sentence can
    /// hold another (a value is a Problem of kind Text).
    std::vector<Problem> args;
    /// Kind Text only: the text exactly as written (bytes, not necessarily UTF-8).
    std::string text;
    /// The server's (or the client library's) error number; 0 when not the server's.
    int serverCode = 0;

    Problem() = default;
    /// A text shown exactly as written.
    Problem(std::string written, int code = 0) : text(std::move(written)), serverCode(code) {}
    Problem(const char *written) : text(written ? written : "") {}
    Problem(ErrorKind k, std::vector<Problem> filled = {}, int code = 0)
        : kind(k), args(std::move(filled)), serverCode(code)
    {
    }
};

/// The English text of a kind, with %1, %2, ... where its arguments go: the source text
/// that the translations translate. "" for Text and Lines.
const char *sourceText(ErrorKind kind);

/// The problem in English (the C locale's wording), byte for byte the program's texts:
/// what Exception::message() holds, what a log or a test reads.
std::string englishText(const Problem &problem);

/// Fills a kind's sentence with its arguments, already worded.
using SentenceFill = std::string (*)(ErrorKind kind, const std::vector<std::string> &args);

/// The problem worded with `fill`, its arguments first worded the same way: Text exactly
/// as written, Lines its arguments joined by "\r\n", every other kind through `fill`.
std::string wordProblem(const Problem &problem, SentenceFill fill);

/// pattern with each %1..%9 replaced by the matching argument, in one pass: an argument
/// that itself holds "%1" stays as it is; a %n without an argument stays as written. Where
/// `closesUp` says so of an argument, a blank of the pattern just before it is left out.
std::string fillPlaceholders(const std::string &pattern, const std::vector<std::string> &args,
                             bool (*closesUp)(std::string_view argument) = nullptr);
