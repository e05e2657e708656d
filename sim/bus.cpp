// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/bus.h"

#include "sim/environment.h"
#include "sim/simulatedunit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace sim {

namespace {

std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    // An empty or all-blank line trims to an empty string; otherwise "  on\r\n" gives "on".
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// 1 for "on", 0 for "off", -1 for anything else.
int onOff(const std::string& word)
{
    return word == "on" ? 1 : word == "off" ? 0 : -1;
}

bool parseNumber(const std::string& text, long lowest, long highest, long& value)
{
    char* end = nullptr;
    // Base 0 takes decimal, 0x for hexadecimal and a leading 0 for octal: "0x20" is 32 and "010"
    // is 8.
    value = std::strtol(text.c_str(), &end, 0);
    // The empty test is needed because strtol leaves end at the terminator of "", which would
    // otherwise pass; any trailing character, as in "12a", fails.
    return !text.empty() && *end == '\0' && value >= lowest && value <= highest;
}

using Action = std::function<void()>;

// A word other than on or off gives an empty Action, which control treats as not understood; the
// setter runs only when the action is called.
Action switchAction(const std::string& argument, std::function<void(bool)> set)
{
    const int state = onOff(argument);
    if (state < 0)
        return {};
    return [set, state] { set(state == 1); };
}

Action statusByteAction(const std::shared_ptr<SimulatedUnit>& unit, const std::string& argument)
{
    std::istringstream in(argument);
    // Exactly two tokens are allowed: "5 0x20" sets status byte 5 to 32, while "5" alone or "5 1
    // 2" is refused.
    std::string position, value, extra;
    in >> position >> value >> extra;
    long byte = 0, number = 0;
    if (!extra.empty() || !parseNumber(position, 0, 63, byte) || !parseNumber(value, 0, 255, number))
        return {};
    return [unit, byte, number] { unit->setStatusByte(int(byte), uint8_t(number)); };
}

// What a control line asks of the unit, or nothing when it is not understood.
Action unitAction(const std::shared_ptr<SimulatedUnit>& unit, const std::string& word, const std::string& argument)
{
    // Words that take no argument refuse one, so "plug now" is not understood; refuse-log takes
    // any argument, the empty one included.
    long number = 0;
    if (word == "unplug" && argument.empty())
        return [unit] { unit->unplug(); };
    if (word == "plug" && argument.empty())
        return [unit] { unit->plug(); };
    if (word == "restart-counter" && argument.empty())
        return [unit] { unit->restartCounter(); };
    if (word == "say" && !argument.empty())
        return [unit, argument] { unit->sendText(argument); };
    if (word == "garble" && argument.empty())
        return [unit] { unit->sendGarbled(); };
    // Only counter values from 1 to 0xFFFFFF are accepted.
    if (word == "corrupt-counter" && parseNumber(argument, 1, 0xFFFFFF, number))
        return [unit, number] { unit->corruptNextCounter(uint32_t(number)); };
    if (word == "refuse-log")
        return [unit, argument] { unit->setLogRefusal(argument); };
    if (word == "silent")
        return switchAction(argument, [unit](bool on) { unit->setSilent(on); });
    if (word == "bootloader-error")
        return switchAction(argument, [unit](bool on) { unit->setBootloaderError(on); });
    if (word == "ignore-boot")
        return switchAction(argument, [unit](bool on) { unit->setIgnoreBootEntry(on); });
    if (word == "output")
        return switchAction(argument, [unit](bool on) { unit->setOutput(on); });
    if (word == "status")
        return statusByteAction(unit, argument);
    if (word == "max-sets" && parseNumber(argument, 0, 255, number))
        return [unit, number] { unit->setMaxSetsPerRecord(int(number)); };
    return {};
}

} // namespace

// Never destroyed: handles and threads may outlive static destruction. At
// exit the threads are stopped instead.
Bus& Bus::instance()
{
    // The lambda runs once, on the first call; the atexit handler's own call to instance() then
    // finds the object already made.
    static Bus* const bus = [] {
        auto* created = new Bus;
        std::atexit([] { instance().shutdown(); });
        return created;
    }();
    return *bus;
}

// BusSetup is read from the environment once and kept for every later reset.
Bus::Bus()
    : m_setup(std::make_unique<const BusSetup>(BusSetup::fromEnvironment()))
{
    // Trace settings reach the journal before reset attaches the first devices.
    m_journal.setTraceFile(m_setup->traceFile);
    m_journal.setTraceTimes(m_setup->traceTimes);
    reset();
    // The control channel exists only when a path is configured, and is made after reset so its
    // first line finds the devices in place.
    if (!m_setup->controlPath.empty())
        m_control = std::make_unique<ControlChannel>(m_setup->controlPath,
                                                     [this](const std::string& line) { control(line); });
}

Bus::~Bus() = default;

void Bus::reset()
{
    clear();
    const BusSetup& setup = *m_setup;
    // Extras marked beforeUnit attach first and the rest after the unit, so addresses follow that
    // order while unit(0), which skips inert devices, still finds the simulated unit.
    for (const BusSetup::Extra& extra : setup.extras) {
        if (extra.beforeUnit)
            addDevice(extra.vendorId, extra.productId, extra.serial);
    }
    const std::shared_ptr<SimulatedUnit> first = addUnit(setup.model, setup.serial);
    // The unit is configured while plugged; only then is it unplugged or sent into its bootloader.
    first->setOutput(setup.output);
    first->setLogRefusal(setup.logRefusal);
    first->setImageFile(setup.imageFile);
    if (setup.start == BusSetup::Start::Unplugged)
        first->unplug();
    else if (setup.start == BusSetup::Start::Bootloader)
        first->enterBootloader();
    for (const BusSetup::Extra& extra : setup.extras) {
        if (!extra.beforeUnit)
            addDevice(extra.vendorId, extra.productId, extra.serial);
    }
    setOpenDenied(setup.openDenied);
    setNoPermission(setup.noPermission);
    setEnumerationDelayMs(setup.enumerationDelayMs);
    // Done last, so the attach and detach traces of reset itself do not stay among the events.
    clearEvents();
}

void Bus::clear()
{
    std::vector<std::shared_ptr<Device>> removed;
    {
        std::lock_guard lock(m_mutex);
        // Only the swap is under m_mutex, so devices detach and units shut down without the bus
        // mutex held. m_nextAddress is not rewound, so a device attached after clear gets a new
        // address.
        removed.swap(m_devices);
    }
    for (const std::shared_ptr<Device>& device : removed) {
        device->detach();
        if (const auto unit = std::dynamic_pointer_cast<SimulatedUnit>(device))
            unit->shutdown();
    }
}

std::shared_ptr<SimulatedUnit> Bus::addUnit(Model model, const std::string& serial)
{
    const auto unit = std::make_shared<SimulatedUnit>(model, serial);
    attach(unit);
    return unit;
}

void Bus::replaceUnit(Model model)
{
    // Without a unit, the new one is simply added.
    if (const std::shared_ptr<SimulatedUnit> old = unit(0)) {
        // The old unit is unplugged, and so traced as detached, before it leaves the list; the new
        // one is appended at the end.
        old->unplug();
        std::lock_guard lock(m_mutex);
        m_devices.erase(std::remove(m_devices.begin(), m_devices.end(), old), m_devices.end());
    }
    // The model 600 gets 500300000001, any other model 500200000001.
    addUnit(model, model == Model::Power600 ? "500300000001" : "500200000001");
}

void Bus::addDevice(uint16_t vendorId, uint16_t productId, const std::string& serial)
{
    attach(std::make_shared<Device>(vendorId, productId, serial));
}

void Bus::attach(const std::shared_ptr<Device>& device)
{
    std::lock_guard lock(m_mutex);
    // The libusb back end's path: bus, device address (hexadecimal), interface.
    char path[16];
    // The first device gets address 7, written "0001:0007:00"; the tenth gets 16, written
    // "0001:0010:00". Addresses only grow.
    std::snprintf(path, sizeof path, "%04x:%04x:00", 1, m_nextAddress++);
    device->attach(&m_journal, path);
    m_devices.push_back(device);
}

std::shared_ptr<SimulatedUnit> Bus::unit(int index) const
{
    std::lock_guard lock(m_mutex);
    for (const std::shared_ptr<Device>& device : m_devices) {
        // Only simulated units count, and inert devices are skipped: with [inert, A, B], index 1
        // passes A with the count at 1 and returns B. A negative index matches nothing.
        if (auto unit = std::dynamic_pointer_cast<SimulatedUnit>(device); unit && index-- == 0)
            return unit;
    }
    return nullptr;
}

void Bus::setOpenDenied(bool denied)
{
    // Each flag is read and written under m_mutex, as the device list is.
    std::lock_guard lock(m_mutex);
    m_openDenied = denied;
}

bool Bus::openDenied() const
{
    std::lock_guard lock(m_mutex);
    return m_openDenied;
}

void Bus::setNoPermission(bool noPermission)
{
    std::lock_guard lock(m_mutex);
    m_noPermission = noPermission;
}

bool Bus::noPermission() const
{
    std::lock_guard lock(m_mutex);
    return m_noPermission;
}

void Bus::setEnumerationDelayMs(int milliseconds)
{
    std::lock_guard lock(m_mutex);
    m_enumerationDelayMs = milliseconds;
}

int Bus::enumerationDelayMs() const
{
    std::lock_guard lock(m_mutex);
    return m_enumerationDelayMs;
}

std::vector<std::string> Bus::events() const
{
    return m_journal.events();
}

void Bus::clearEvents()
{
    m_journal.clearEvents();
}

void Bus::event(const std::string& text)
{
    m_journal.event(text);
}

// The event goes first, so whoever sees the effect finds the line traced.
bool Bus::control(const std::string& line)
{
    const std::string command = trimmed(line);
    const size_t blank = command.find(' ');
    const std::string word = command.substr(0, blank);
    // The first word runs to the first space and the rest is trimmed again: "status  5 0x20" gives
    // word "status" and argument "5 0x20".
    const std::string argument = blank == std::string::npos ? "" : trimmed(command.substr(blank));
    Action action;
    long number = 0;
    // Bus-wide words are tried first; any other word goes to the first unit, and with no unit at
    // all the action stays empty.
    if (word == "open-denied")
        action = switchAction(argument, [this](bool on) { setOpenDenied(on); });
    else if (word == "no-permission")
        action = switchAction(argument, [this](bool on) { setNoPermission(on); });
    else if (word == "replace" && (argument == "500" || argument == "600"))
        action = [this, argument] { replaceUnit(argument == "600" ? Model::Power600 : Model::Power500); };
    else if (word == "enumerate-delay" && parseNumber(argument, 0, 60000, number))
        action = [this, number] { setEnumerationDelayMs(int(number)); };
    else if (const std::shared_ptr<SimulatedUnit> first = unit(0))
        action = unitAction(first, word, argument);
    // The trimmed command is traced either way, marked control-rejected when not understood.
    event((action ? "control " : "control-rejected ") + command);
    if (action)
        action();
    return bool(action);
}

std::vector<std::shared_ptr<Device>> Bus::devices() const
{
    std::lock_guard lock(m_mutex);
    // A copy, so callers can walk the devices without holding m_mutex.
    return m_devices;
}

void Bus::shutdown()
{
    // The control channel stops first, so no line arrives while the units shut down; inert devices
    // have nothing to stop.
    if (m_control)
        m_control->stop();
    for (const std::shared_ptr<Device>& device : devices()) {
        if (const auto unit = std::dynamic_pointer_cast<SimulatedUnit>(device))
            unit->shutdown();
    }
}

} // namespace sim
