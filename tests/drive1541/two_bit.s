; A two-bit transfer timed by the clock alone. The C64 toggles ATN for each pair and reads CLK
; and DATA a fixed 32 cycles later; it also reads the lines just before each toggle. The drive
; polls ATN in a loop of JSR to BIT $1800 and RTS (19 cycles) and puts the pair on the lines at
; once. A real drive has the pair there at most 31 microseconds after the C64's write lands
; (a poll that samples just before it, 19 cycles round, then RTS, BPL and the store), so the
; read always sees it. The drive sends the 256 bytes at $0600; they land at $C200, and $C1FF
; holds $AA at the end.
; The C64 routine is at $C000, the drive routine in the file from $C100 on, run at $0500.

DD00     = $DD00
DD02     = $DD02
BYTE     = $FE            ; zero page free for programs
COUNT    = $FD
ATNVAL   = $FC
VALUE    = $10            ; drive zero page: the byte being sent
RECEIVED = $C200
DONE     = $C1FF

        * = $BFFE
        .word $C000

        * = $C000
        sei
        lda #$3F          ; bank bits and the three lines are outputs
        sta DD02
        lda #$07          ; every line released
        sta ATNVAL
        sta DD00
ready   lda DD00          ; the drive pulls CLK and DATA once it runs
        and #$C0
        bne ready
        ldx #20           ; about 100 cycles, while the drive gets its first pair ready
settle  dex
        bne settle
        ldy #0
rbyte   lda #4
        sta COUNT
rpair   lda ATNVAL
        eor #$08
        sta ATNVAL
        ldx DD00          ; the lines just before the toggle
        sta DD00          ; the toggle
        .dsb 14, $EA      ; 14 NOPs
        lda DD00          ; 32 cycles after the toggle; a pulled line reads 0
        eor #$FF
        asl               ; DATA is the higher bit, CLK the lower
        rol BYTE
        asl
        rol BYTE
        dec COUNT
        bne rpair
        lda BYTE
        sta RECEIVED,y
        iny
        bne rbyte
        lda #$AA
        sta DONE
end     jmp end

        .dsb $C100-*, 0

; The drive routine.
        * = $0500
        lda #$1A          ; PB1 DATA OUT, PB3 CLK OUT and PB4 ATN acknowledge are outputs
        sta $1802
        sta $1800         ; ready, pull CLK and DATA; PB4 high, so ATN is not acknowledged
        ldy #0
dbyte   lda $0600,y
        sta VALUE
        ldx #2
dpairs  lda #$10          ; the next pair, then wait for ATN asserted
        asl VALUE
        bcc d1
        ora #$02          ; bit 7 on DATA
d1      asl VALUE
        bcc d2
        ora #$08          ; bit 6 on CLK
d2
w1      jsr poll
        bpl w1
        sta $1800
        lda #$10          ; the next pair, then wait for ATN released
        asl VALUE
        bcc d3
        ora #$02
d3      asl VALUE
        bcc d4
        ora #$08
d4
w2      jsr poll
        bmi w2
        sta $1800
        dex
        bne dpairs
        iny
        bne dbyte
dend    jmp dend
poll    bit $1800         ; N = ATN asserted
        rts

