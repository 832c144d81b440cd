// The console window's reading of the host's "log" event: the payload is the whole log, a list
// of LogEntry texts, oldest first.

export interface LogRecord {
	level: string;
	message: string;
	timestamp: string;
}

function text(value: unknown): string {
	return typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value);
}

/**
 * The records of one event's payload, in its order; null when any element is not the JSON text
 * of an object (the whole event is then ignored and the list stays as it was).
 */
export function parseLogPayload(payload: unknown): LogRecord[] | null {
	if (!Array.isArray(payload)) return null;
	const records: LogRecord[] = [];
	for (const element of payload) {
		if (typeof element !== 'string') return null;
		let entry: unknown;
		try {
			entry = JSON.parse(element);
		} catch {
			return null;
		}
		if (entry === null || typeof entry !== 'object' || Array.isArray(entry)) return null;
		const { level, message, timestamp } = entry as Record<string, unknown>;
		records.push({ level: text(level), message: text(message), timestamp: text(timestamp) });
	}
	return records;
}

// RFC 3339 as the host writes it: seconds with no fraction or with 3, 6 or 9 digits, "Z" or a
// numeric offset. Read here rather than by Date.parse, whose fractions and offsets differ by engine.
const RFC3339 = /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?([Zz]|([+-])(\d{2}):(\d{2}))$/;

/** The instant of an RFC 3339 time, or null for a text of another form. */
export function parseTimestamp(value: string): Date | null {
	const m = RFC3339.exec(value);
	if (!m) return null;
	const [, y, mo, d, h, mi, s, fraction, zone, sign, oh, om] = m;
	const ms = fraction ? Number(fraction.slice(0, 3).padEnd(3, '0')) : 0;
	let time = Date.UTC(Number(y), Number(mo) - 1, Number(d), Number(h), Number(mi), Number(s), ms);
	if (zone.toUpperCase() !== 'Z') time -= (sign === '-' ? -1 : 1) * (Number(oh) * 60 + Number(om)) * 60000;
	const date = new Date(time);
	return Number.isNaN(date.getTime()) ? null : date;
}

/** The local date and time in the web view's default form; an unreadable time as it came. */
export function localTime(value: string, locale?: string, timeZone?: string): string {
	const date = parseTimestamp(value);
	if (!date) return value;
	return date.toLocaleString(locale, timeZone ? { timeZone } : undefined);
}

export type LevelStyle = { icon: 'info' | 'warning' | 'error'; colour: string } | null;

// Fixed colours rather than the theme's own info, warning and error colours, which differ from
// theme to theme: a level reads the same in every theme.
const LEVEL_COLOURS = { info: '#3b82f6', warning: '#eab308', error: '#ef4444' } as const;

/** The sign and colour (a CSS colour) of a level; other levels show none. */
export function levelStyle(level: string): LevelStyle {
	switch (level) {
		case 'info':
		case 'warning':
		case 'error':
			return { icon: level, colour: LEVEL_COLOURS[level] };
		default:
			return null;
	}
}
