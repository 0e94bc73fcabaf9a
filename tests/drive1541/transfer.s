; A two-line transfer, the C64 uploads a drive routine with M-W, starts it with M-E, and the
; routine reads track 17 sector 3 through the job queue and sends its 256 bytes back over CLK
; and DATA, two bits for each toggle of ATN. Load with ,8,1 and SYS 49152; the bytes land at
; $C200, and $C1FF holds $AA once the command channel is closed again.

SETLFS   = $FFBA
SETNAM   = $FFBD
OPEN     = $FFC0
CLOSE    = $FFC3
DD00     = $DD00
DELAY    = $FD            ; zero page free for programs
BYTE     = $FE
RECEIVED = $C200
DONE     = $C1FF
CHUNK    = 32             ; bytes of drive code per M-W
CHUNKS   = 4
WAIT     = 12             ; delay loops after a toggle, about 100 cycles

        * = $BFFE
        .word $C000

        * = $C000
        lda #0
        sta chunk
upload  lda chunk         ; drive address and source offset, chunk * 32
        asl
        asl
        asl
        asl
        asl
        sta mw_low
        tax
        ldy #0
copy    lda drive_code,x
        sta mw_data,y
        inx
        iny
        cpy #CHUNK
        bne copy
        lda #mw_end-mw
        ldx #<mw
        ldy #>mw
        jsr command
        inc chunk
        lda chunk
        cmp #CHUNKS
        bne upload

        ; M-E, the channel stays open while the routine has the bus.
        lda #me_end-me
        ldx #<me
        ldy #>me
        jsr SETNAM
        lda #15
        ldx #8
        ldy #15
        jsr SETLFS
        jsr OPEN
        sei
        lda DD00          ; release ATN, CLK and DATA
        and #$07
        sta DD00
ready   lda DD00          ; the routine pulls CLK and DATA once it runs
        and #$C0
        bne ready
        jsr toggle        ; start
        ldy #0
rbyte   ldx #4
rpair   jsr toggle
        lda #WAIT
        sta DELAY
wait    dec DELAY
        bne wait
        lda DD00          ; a pulled line reads 0, DATA is the higher bit, CLK the lower
        eor #$FF
        asl
        rol BYTE
        asl
        rol BYTE
        dex
        bne rpair
        lda BYTE
        sta RECEIVED,y
        iny
        bne rbyte
        jsr toggle        ; the last pair is read, ATN ends released
        cli
        lda #15
        jsr CLOSE
        lda #$AA
        sta DONE
        rts

toggle  lda DD00
        eor #$08
        sta DD00
        rts

command jsr SETNAM
        lda #15
        ldx #8
        ldy #15
        jsr SETLFS
        jsr OPEN
        lda #15
        jmp CLOSE

mw      .asc "M-W"
mw_low  .byt 0, $05, CHUNK
mw_data .dsb CHUNK, 0
mw_end
me      .asc "M-E"
        .byt $00, $05
me_end
chunk   .byt 0

; The drive routine, run at $0500.
drive_code
        * = $0500
        cli               ; jobs are done only while I is clear
        lda #17
        sta $0C           ; slot 3, track and sector, buffer $0600
        lda #3
        sta $0D
        lda #$80          ; READ
        sta $03
job     lda $03
        bmi job
        lda #$1A          ; ready, pull CLK and DATA; PB4 high, so ATN is not acknowledged
        sta $1800
        lda $1800
        and #$80
        sta last
        jsr atn           ; start
        ldy #0
dbyte   lda $0600,y
        sta value
        ldx #4
dpair   jsr atn
        lda #$10
        asl value         ; bit 7 on DATA
        bcc d1
        ora #$02
d1      asl value         ; bit 6 on CLK
        bcc d2
        ora #$08
d2      sta $1800
        dex
        bne dpair
        iny
        bne dbyte
        jsr atn           ; the C64 has the last pair
        lda #$10
        sta $1800
        lda #0            ; the toggles were no bus commands
        sta $7C
        rts

atn     lda $1800
        and #$80
        cmp last
        beq atn
        sta last
        rts
last    .byt 0
value   .byt 0
