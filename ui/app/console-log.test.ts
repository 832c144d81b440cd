import { describe, expect, it } from 'vitest';
import { levelStyle, localTime, parseLogPayload, parseTimestamp } from './console-log';

const entry = (level: string, message: string, timestamp = '2026-03-01T12:00:00+00:00') => JSON.stringify({ level, message, timestamp });

describe('console log payload', () => {
	it('reads every entry in payload order', () => {
		expect(parseLogPayload([entry('info', 'Simulation a ended successfully'), entry('error', '<b>x</b> & "y"')])).toEqual([
			{ level: 'info', message: 'Simulation a ended successfully', timestamp: '2026-03-01T12:00:00+00:00' },
			{ level: 'error', message: '<b>x</b> & "y"', timestamp: '2026-03-01T12:00:00+00:00' }
		]);
		expect(parseLogPayload([])).toEqual([]);
	});

	it.each([
		['one element not JSON', [entry('info', 'a'), '{"level":']],
		['one element JSON but no object', [entry('info', 'a'), '[1,2]']],
		['one element null', [entry('info', 'a'), 'null']],
		['one element not a text', [entry('info', 'a'), { level: 'info' }]],
		['no list at all', { level: 'info' }]
	])('ignores the whole event with %s', (_, payload) => {
		expect(parseLogPayload(payload)).toBeNull();
	});
});

describe('console timestamps and levels', () => {
	it.each([
		['no fraction', '2026-03-01T17:45:13+00:00', Date.UTC(2026, 2, 1, 17, 45, 13, 0)],
		['3 digits', '2026-03-01T17:45:13.500+00:00', Date.UTC(2026, 2, 1, 17, 45, 13, 500)],
		['6 digits', '2026-03-01T17:45:13.000100+00:00', Date.UTC(2026, 2, 1, 17, 45, 13, 0)],
		['9 digits', '2026-03-01T17:45:13.123456700+00:00', Date.UTC(2026, 2, 1, 17, 45, 13, 123)],
		['Z', '2026-03-01T17:45:13.5Z', Date.UTC(2026, 2, 1, 17, 45, 13, 500)],
		['another offset', '2026-03-01T19:45:13+02:00', Date.UTC(2026, 2, 1, 17, 45, 13, 0)]
	])('reads a time with %s', (_, text, ms) => {
		expect(parseTimestamp(text)?.getTime()).toBe(ms);
	});

	it('shows the local date and time: 12:00 UTC is 14:00 two hours ahead', () => {
		const shown = localTime('2026-03-01T12:00:00.123456789+00:00', 'en-GB', 'Etc/GMT-2');
		expect(shown).toBe('01/03/2026, 14:00:00');
		expect(localTime('2026-03-01T12:00:00+00:00', 'en-GB', 'UTC')).toBe('01/03/2026, 12:00:00');
	});

	it('shows an unreadable time as it came', () => {
		expect(parseTimestamp('yesterday')).toBeNull();
		expect(localTime('yesterday')).toBe('yesterday');
	});

	// Hue in degrees of a "#rrggbb" colour; null for anything else (a theme's colour name, say).
	function hue(colour: string): number | null {
		const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(colour);
		if (!m) return null;
		const [r, g, b] = m.slice(1).map((h) => parseInt(h, 16) / 255);
		const max = Math.max(r, g, b);
		const d = max - Math.min(r, g, b);
		if (d === 0) return null;
		const h = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
		return (h * 60 + 360) % 360;
	}

	// A fixed colour, not one of the theme's: blue, yellow and red whichever theme is chosen.
	it.each([
		['info', 'info', 200, 250],
		['warning', 'warning', 40, 65],
		['error', 'error', -15, 15]
	])('styles %s with its own sign and a fixed colour', (level, icon, from, to) => {
		const style = levelStyle(level)!;
		expect(style.icon).toBe(icon);
		const h = hue(style.colour);
		expect(h).not.toBeNull();
		const signed = h! > 180 && from < 0 ? h! - 360 : h!;
		expect(signed).toBeGreaterThanOrEqual(from);
		expect(signed).toBeLessThanOrEqual(to);
	});

	it('shows no sign for another level', () => {
		expect(levelStyle('debug')).toBeNull();
		expect(levelStyle('')).toBeNull();
	});
});
