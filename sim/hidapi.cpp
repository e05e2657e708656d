// SPDX-License-Identifier: GPL-3.0-or-later
// The HID library's C interface over the simulated bus, so the product's
// code runs unchanged against the simulated unit.
#include "sim/bus.h"
#include "sim/device.h"

#include <hidapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

// info points into this handle's own strings, so the struct is never copied and info stays valid
// until hid_close. The shared_ptr keeps the Device alive while the handle exists.
struct hid_device_
{
    std::shared_ptr<sim::Device> device;
    uint64_t connection = 0;
    // Selects the timeout hid_read passes on: 0 when set, -1 to wait.
    bool nonblocking = false;
    std::string id;   // "vid:pid serial" as opened, for the bus events
    sim::Listing listing;
    std::wstring serial;
    std::wstring manufacturer;
    std::wstring product;
    hid_device_info info{};
};

namespace {

constexpr int kReportSize = 64;
// What the libusb back end answers to every hid_error call.
constexpr const wchar_t* kErrorText = L"hid_error is not implemented yet";

// Converts byte by byte with no decoding. narrowed is its inverse and truncates each wchar_t to a
// char, giving "" for a null pointer.
std::wstring widened(const std::string& text)
{
    return {text.begin(), text.end()};
}

std::string narrowed(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += char(*text);
    return out;
}

// calloc zeroes the buffer, so the terminator is already there. An empty text gives a buffer
// holding only the terminator, not a null pointer. hid_free_enumeration frees it.
wchar_t* copyOf(const std::string& text)
{
    const std::wstring wide = widened(text);
    auto* copy = static_cast<wchar_t*>(std::calloc(wide.size() + 1, sizeof(wchar_t)));
    std::wmemcpy(copy, wide.data(), wide.size());
    return copy;
}

// Example: 0x1a2b and 0x00ff give "1a2b:00ff". Nine characters plus the terminator fit in the
// 12-byte buffer.
std::string ids(unsigned short vendorId, unsigned short productId)
{
    char text[12];
    std::snprintf(text, sizeof text, "%04x:%04x", vendorId, productId);
    return text;
}

int copyString(hid_device* dev, const std::wstring& text, wchar_t* string, size_t maxlen)
{
    if (!dev || !string || maxlen == 0)
        return -1;
    // wcsncpy does not terminate a text that fills maxlen, so the next line does. With maxlen 4,
    // "Generic" comes back as "Gen".
    std::wcsncpy(string, text.c_str(), maxlen);
    string[maxlen - 1] = L'\0';
    return 0;
}

hid_device* openDevice(const std::shared_ptr<sim::Device>& device, const sim::Listing& listing)
{
    sim::Bus& bus = sim::Bus::instance();
    const std::string id = ids(listing.vendorId, listing.productId) + " " + listing.serial;
    // Denial is checked before device->open, so a refused open leaves the device's connection
    // state untouched.
    if (bus.openDenied() || bus.noPermission()) {
        bus.event("open-denied " + id);
        return nullptr;
    }
    const uint64_t connection = device->open();
    // Device::open answering 0 means no handle could be made.
    if (connection == 0) {
        bus.event("open-failed " + id);
        return nullptr;
    }
    auto* dev = new hid_device_;
    dev->device = device;
    dev->connection = connection;
    dev->id = id;
    dev->listing = listing;
    dev->serial = widened(listing.serial);
    dev->manufacturer = widened(listing.manufacturer);
    dev->product = widened(listing.product);
    // The strings are stored first, then info points at them. path points into dev->listing, not
    // the caller's listing.
    dev->info.path = dev->listing.path.data();
    dev->info.vendor_id = listing.vendorId;
    dev->info.product_id = listing.productId;
    dev->info.serial_number = dev->serial.data();
    dev->info.manufacturer_string = dev->manufacturer.data();
    dev->info.product_string = dev->product.data();
    dev->info.bus_type = HID_API_BUS_USB;
    bus.event("open " + id);
    return dev;
}

template<typename Match>
hid_device* openFirst(const std::string& wanted, Match match)
{
    // Only the first listed device that matches is tried. If opening it fails, later matches are
    // not tried.
    for (const auto& device : sim::Bus::instance().devices()) {
        sim::Listing listing;
        if (device->listing(listing) && match(listing))
            return openDevice(device, listing);
    }
    sim::Bus::instance().event("open-failed " + wanted);
    return nullptr;
}

} // namespace

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void)
{
    sim::Bus::instance();
    return 0;
}

int HID_API_EXPORT HID_API_CALL hid_exit(void)
{
    return 0;
}

struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    sim::Bus& bus = sim::Bus::instance();
    bus.event("enumerate " + ids(vendor_id, product_id));
    // The delay runs after the event is logged and on every call, even when nothing matches.
    if (const int delay = bus.enumerationDelayMs(); delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    // Without access the back end cannot read the strings; it lists them empty.
    const bool strings = !bus.noPermission();
    hid_device_info* first = nullptr;
    // next always addresses the slot for the following node, so the list keeps bus order. With no
    // match the function returns nullptr.
    hid_device_info** next = &first;
    for (const auto& device : bus.devices()) {
        sim::Listing listing;
        // A vendor or product of 0 matches any value. Devices that are not listed are skipped.
        if (!device->listing(listing) || (vendor_id && vendor_id != listing.vendorId)
            || (product_id && product_id != listing.productId))
            continue;
        auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
        info->path = strdup(listing.path.c_str());
        info->vendor_id = listing.vendorId;
        info->product_id = listing.productId;
        info->serial_number = copyOf(strings ? listing.serial : std::string());
        info->release_number = 0x0100;
        info->manufacturer_string = copyOf(strings ? listing.manufacturer : std::string());
        info->product_string = copyOf(strings ? listing.product : std::string());
        info->bus_type = HID_API_BUS_USB;
        *next = info;
        next = &info->next;
    }
    return first;
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info* devs)
{
    // Every node and each string copied in hid_enumerate are released. A null list does nothing.
    while (devs) {
        hid_device_info* next = devs->next;
        std::free(devs->path);
        std::free(devs->serial_number);
        std::free(devs->manufacturer_string);
        std::free(devs->product_string);
        std::free(devs);
        devs = next;
    }
}

HID_API_EXPORT hid_device* HID_API_CALL hid_open(unsigned short vendor_id, unsigned short product_id,
                                                 const wchar_t* serial_number)
{
    const std::string serial = narrowed(serial_number);
    // A null serial matches any serial. The event text then ends in a space, because narrowed
    // gives "".
    return openFirst(ids(vendor_id, product_id) + " " + serial, [&](const sim::Listing& listing) {
        return listing.vendorId == vendor_id && listing.productId == product_id
               && (!serial_number || listing.serial == serial);
    });
}

HID_API_EXPORT hid_device* HID_API_CALL hid_open_path(const char* path)
{
    // A null path is treated as "", so it matches only a listing with an empty path.
    const std::string wanted = path ? path : "";
    return openFirst(wanted, [&](const sim::Listing& listing) { return listing.path == wanted; });
}

int HID_API_EXPORT HID_API_CALL hid_write(hid_device* dev, const unsigned char* data, size_t length)
{
    // A zero length is rejected here and never reaches the device.
    if (!dev || !data || length == 0)
        return -1;
    return dev->device->write(dev->connection, data, length);
}

int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds)
{
    if (!dev || !data)
        return -1;
    return dev->device->read(dev->connection, data, length, milliseconds);
}

int HID_API_EXPORT HID_API_CALL hid_read(hid_device* dev, unsigned char* data, size_t length)
{
    if (!dev)
        return -1;
    // The blocking mode set by hid_set_nonblocking decides between returning at once and waiting
    // without limit.
    return hid_read_timeout(dev, data, length, dev->nonblocking ? 0 : -1);
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device* dev, int nonblock)
{
    if (!dev)
        return -1;
    dev->nonblocking = nonblock != 0;
    return 0;
}

// Feature and input reports are not supported. These three always return -1.
int HID_API_EXPORT HID_API_CALL hid_send_feature_report(hid_device*, const unsigned char*, size_t)
{
    return -1;
}

int HID_API_EXPORT HID_API_CALL hid_get_feature_report(hid_device*, unsigned char*, size_t)
{
    return -1;
}

int HID_API_EXPORT HID_API_CALL hid_get_input_report(hid_device*, unsigned char*, size_t)
{
    return -1;
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device* dev)
{
    if (!dev)
        return;
    // The device is closed first, and id is used before the delete frees it.
    dev->device->close(dev->connection);
    sim::Bus::instance().event("close " + dev->id);
    delete dev;
}

int HID_API_EXPORT_CALL hid_get_manufacturer_string(hid_device* dev, wchar_t* string, size_t maxlen)
{
    // A null dev is not dereferenced. copyString then returns -1.
    return copyString(dev, dev ? dev->manufacturer : std::wstring(), string, maxlen);
}

int HID_API_EXPORT_CALL hid_get_product_string(hid_device* dev, wchar_t* string, size_t maxlen)
{
    return copyString(dev, dev ? dev->product : std::wstring(), string, maxlen);
}

int HID_API_EXPORT_CALL hid_get_serial_number_string(hid_device* dev, wchar_t* string, size_t maxlen)
{
    return copyString(dev, dev ? dev->serial : std::wstring(), string, maxlen);
}

struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_get_device_info(hid_device* dev)
{
    // The pointer is into the handle and becomes invalid at hid_close.
    return dev ? &dev->info : nullptr;
}

int HID_API_EXPORT_CALL hid_get_indexed_string(hid_device*, int, wchar_t*, size_t)
{
    return -1;
}

HID_API_EXPORT const wchar_t* HID_API_CALL hid_error(hid_device*)
{
    // The same text is returned for any handle, including null.
    return kErrorText;
}

HID_API_EXPORT const struct hid_api_version* HID_API_CALL hid_version(void)
{
    static const hid_api_version version{HID_API_VERSION_MAJOR, HID_API_VERSION_MINOR, HID_API_VERSION_PATCH};
    return &version;
}

HID_API_EXPORT const char* HID_API_CALL hid_version_str(void)
{
    return HID_API_VERSION_STR;
}

} // extern "C"
