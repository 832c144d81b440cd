// The engine input ("qliondat") of the default set-up, as the pages write it; `x` and `y` are
// the scan ranges [start, end, increment] in mm.
export function engineInput({ x = [0, 60, 2], y = [-20, 20, 2] } = {}) {
	return [
		'Korast',
		' 1   Mode',
		' 11   UT Technique (LSTY)',
		` ${x.join(' , ')}   X Start, X End, X Increment (XS, XE, XI)`,
		` ${y.join(' , ')}   Y Start, Y End, Y Increment (YS, YE, YI)`,
		' 5.9 , 3.23   Longitudinal Wavespeed & Transversal Wavespeed (CP, CS)',
		' -1   Spectrum (NFR)',
		' 1.25 , 1   Frequency & Bandwidth (FREQ, BANDW)',
		' 1   Time Window Type (LTTY)',
		' 1 , 0 , 0   Focus, Suppression and Coupling (IMODE, INSTY, COUP)',
		' 45 , 180   Probe Angle and Skew (PGA, PSI)',
		' 1 , 9.5 , 9.5   Probe Type, Length in X, and Y Direction (ISHA, PA, PB)',
		' 1 , 30   Defect Type and Centre Depth (LDTY, DZ)',
		' 5   Defect Diameter (DA)',
		' 0   Calibration Type (LCTY)',
		' 1   Accuracy Index (IACC)',
		' 0 , 0   X/Y Position of the Defect (XDEF, YDEF)',
		' No Weld Specified',
		''
	].join('\n');
}
