#pragma once

#include <QString>
#include <QVariantMap>

#include <utility>
#include <variant>

// The decoded reply body: the JSON object itself, an empty map for an empty body, or
// {"data": value} for anything else (an array, plain text).
struct ApiSuccess
{
    QVariantMap data;
};

// A transport failure, with the text shown to the user.
struct ApiFailure
{
    QString message;
};

// The outcome of one call; never an exception. The server's `code` is the caller's to read.
class ApiResult
{
public:
    ApiResult(ApiSuccess success)
        : m_value(std::move(success))
    { }
    ApiResult(ApiFailure failure)
        : m_value(std::move(failure))
    { }

    bool isSuccess() const { return std::holds_alternative<ApiSuccess>(m_value); }
    const QVariantMap &data() const
    {
        static const QVariantMap empty;
        return isSuccess() ? std::get<ApiSuccess>(m_value).data : empty;
    }
    QString message() const { return isSuccess() ? QString() : std::get<ApiFailure>(m_value).message; }

    // Calls onSuccess(data) or onFailure(message) and returns what it returns.
    template <typename OnSuccess, typename OnFailure>
    auto when(OnSuccess &&onSuccess, OnFailure &&onFailure) const
    {
        if (isSuccess())
            return std::forward<OnSuccess>(onSuccess)(std::get<ApiSuccess>(m_value).data);
        return std::forward<OnFailure>(onFailure)(std::get<ApiFailure>(m_value).message);
    }

private:
    std::variant<ApiSuccess, ApiFailure> m_value;
};
