-- Notices in the association's times, and the meetings dashboard's orders ended by a unique key.

-- Notices name a time as the association shows it: on its clock and in its date and time formats
-- (`date_format` "DD/MM/YYYY", "MM/DD/YYYY" or "YYYY/MM/DD"; `time_format` "24h" or "12h"),
-- as the app writes them.

-- The to_char pattern of an association's date format (day first when unset or unknown).
create or replace function kelmar.association_date_pattern(a uuid) returns text
language sql stable security definer set search_path = '' as $$
  select case (select s.date_format from public.associations s where s.id = a)
           when 'MM/DD/YYYY' then 'MM/DD/YYYY'
           when 'YYYY/MM/DD' then 'YYYY/MM/DD'
           else 'DD/MM/YYYY'
         end
$$;

-- The to_char pattern of an association's time format (24 hours when unset or unknown).
create or replace function kelmar.association_time_pattern(a uuid) returns text
language sql stable security definer set search_path = '' as $$
  select case (select s.time_format from public.associations s where s.id = a)
           when '12h' then 'HH12:MI AM'
           else 'HH24:MI'
         end
$$;

-- The runner's own helpers (it is their definer): no client role reads another association's
-- settings through them.
revoke execute on function kelmar.association_date_pattern(uuid),
  kelmar.association_time_pattern(uuid) from public;

-- The rule runner's notices (as before, with the association's times), the meetings' and votes'
-- in the order of their start (or end), subject and recipient, so that of two notices to one
-- recipient within the cooldown every path sends the same one.
create or replace function kelmar.automation_alerts(p_rule public.automation_rules,
                                                    p_now timestamptz)
returns table (alert_type text, subject text, stage text, user_id uuid, title text,
               message text, url text, action_type text, preference text)
language plpgsql stable security definer set search_path = '' as $$
declare
  a uuid := p_rule.association_id;
  z text := kelmar.finance_zone(p_rule.association_id);
  day_pattern text := kelmar.association_date_pattern(p_rule.association_id);
  moment_pattern text := kelmar.association_date_pattern(p_rule.association_id) || ' '
                         || kelmar.association_time_pattern(p_rule.association_id);
  c jsonb := p_rule.config;
  v_today date := (p_now at time zone kelmar.finance_zone(p_rule.association_id))::date;
  officers text[] := array['assoc_admin', 'treasurer'];
begin
  case p_rule.rule_code
  when 'dues_due_soon' then
    return query
      select 'dues_due_soon', i.id::text, 'due_soon', i.member_id,
             'Dues due soon: ' || coalesce(nullif(i.title, ''), 'Invoice'),
             'Your invoice ' || coalesce(i.invoice_number, '') || ' of ' || i.amount::text || ' '
               || coalesce(i.currency, 'USD') || ' is due on '
               || to_char(i.due_date at time zone z, day_pattern) || '.',
             '/member/finance', 'finance', 'payment_alerts'
      from public.member_invoices i
      where i.association_id = a and i.status = 'unpaid' and i.due_date > p_now
        and (i.due_date at time zone z)::date - v_today
            <= coalesce((c ->> 'days_before_due')::numeric, 3)
        and i.amount >= coalesce((c ->> 'minimum_amount')::numeric, 0)
      order by i.due_date, i.id;
  when 'dues_overdue' then
    return query
      with late as (
        select i.*, v_today - (i.due_date at time zone z)::date as days_late
        from public.member_invoices i
        where i.association_id = a and i.status in ('unpaid', 'overdue') and i.due_date < p_now
      )
      select 'dues_overdue', l.id::text, 'overdue', l.member_id,
             'Overdue dues: ' || coalesce(nullif(l.title, ''), 'Invoice'),
             'Your invoice ' || coalesce(l.invoice_number, '') || ' is ' || l.days_late
               || ' days overdue.',
             '/member/finance', 'finance', 'payment_alerts'
      from late l where l.days_late >= coalesce((c ->> 'days_overdue')::numeric, 1)
      union all
      select 'dues_overdue_escalation', l.id::text, 'escalation', o,
             'Overdue dues escalation: ' || coalesce(nullif(l.title, ''), 'Invoice'),
             'Invoice ' || coalesce(l.invoice_number, '') || ' is ' || l.days_late
               || ' days overdue.',
             '/member/finance', 'finance', 'payment_alerts'
      from late l cross join kelmar.automation_role_users(a, officers) o
      where l.days_late >= coalesce((c ->> 'escalate_after_days')::numeric, 7);
  when 'payment_proof_pending_review' then
    return query
      select 'payment_proof_pending_review', p.id::text, 'pending', o,
             'Payment proof awaiting review',
             'A payment proof has waited more than '
               || coalesce(c ->> 'pending_hours', '12') || ' hours for review.',
             '/member/finance', 'finance', null::text
      from public.payment_proofs p cross join kelmar.automation_role_users(a, officers) o
      where p.association_id = a and p.status = 'pending'
        and p.uploaded_at <= p_now - make_interval(
                               secs => coalesce((c ->> 'pending_hours')::numeric, 12) * 3600);
  when 'contribution_target_reached' then
    return query
      with progress as (
        select g.id, g.title, g.target_amount,
               coalesce((select sum(i.amount) from public.member_invoices i
                         where i.association_id = a and i.contribution_campaign_id = g.id
                           and i.status = 'paid'), 0) as raised
        from public.contribution_campaigns g
        where g.association_id = a and g.status = 'active' and g.target_amount > 0
      )
      select 'contribution_target_reached', g.id::text, 'reached', u.id,
             'Contribution target reached: ' || g.title,
             'The campaign ' || g.title || ' has reached '
               || round(g.raised * 100 / g.target_amount) || '% of its target.',
             '/member/finance', 'finance', null::text
      from progress g join public.users u on u.association_id = a and u.is_active
      where g.raised * 100 / g.target_amount
            >= coalesce((c ->> 'progress_threshold_percent')::numeric, 100);
  when 'finance_collection_warning' then
    return query
      with month as (
        select count(*) as total, count(*) filter (where i.status = 'paid') as paid
        from public.member_invoices i
        where i.association_id = a and i.status <> 'cancelled'
          and date_trunc('month', i.due_date at time zone z) = date_trunc('month', v_today)
      )
      select 'finance_collection_warning', a::text, to_char(v_today, 'YYYY-MM'), o,
             'Collection performance warning',
             'Only ' || round(m.paid * 100.0 / m.total) || '% of this month''s invoices are paid.',
             '/member/finance', 'finance', null::text
      from month m cross join kelmar.automation_role_users(a, officers) o
      where m.total > 0
        and m.paid * 100.0 / m.total < coalesce((c ->> 'collection_rate_percent')::numeric, 65);
  when 'meeting_reminder', 'meeting_rsvp_missing' then
    return query
      select p_rule.rule_code, m.id::text, 'upcoming', mp.user_id,
             case when p_rule.rule_code = 'meeting_reminder' then 'Meeting reminder: '
                  else 'Please answer the invitation: ' end || coalesce(m.title, 'Meeting'),
             coalesce(m.title, 'The meeting') || ' starts at '
               || to_char(m.start_at at time zone z, moment_pattern) || '.',
             '/meetings/' || m.id, 'meeting', 'event_reminders'
      from public.meetings m
      join public.meeting_participants mp on mp.meeting_id = m.id and mp.association_id = a
      left join public.meeting_rsvp r on r.participant_id = mp.id
      where m.association_id = a and m.status = 'upcoming' and mp.user_id is not null
        and m.start_at > p_now
        and m.start_at <= p_now + make_interval(
                            secs => coalesce((c ->> 'hours_before_start')::numeric, 24) * 3600)
        and (p_rule.rule_code = 'meeting_reminder' or coalesce(r.status, 'pending') = 'pending')
      order by m.start_at, m.id, mp.user_id;
  when 'vote_starting_soon' then
    return query
      select 'vote_starting_soon', v.id::text, 'opening', e,
             'Vote opening soon: ' || v.title,
             v.title || ' opens at ' || to_char(v.start_at at time zone z, moment_pattern)
               || '.',
             '/voting/' || v.id, 'vote_details', 'event_reminders'
      from public.votes v cross join kelmar.vote_electorate(v.id) e
      where v.association_id = a and v.status = 'scheduled' and v.start_at > p_now
        and v.start_at <= p_now + make_interval(
                            secs => coalesce((c ->> 'hours_before_open')::numeric, 12) * 3600)
      order by v.start_at, v.id, e;
  when 'vote_closing_soon' then
    return query
      select 'vote_closing_soon', v.id::text, 'closing', e,
             'Vote closing soon: ' || v.title,
             v.title || ' closes at ' || to_char(v.end_at at time zone z, moment_pattern)
               || '.',
             '/voting/' || v.id, 'vote_details', 'event_reminders'
      from public.votes v cross join kelmar.vote_electorate(v.id) e
      where v.association_id = a and v.status = 'active' and v.end_at > p_now
        and v.end_at <= p_now + make_interval(
                          secs => coalesce((c ->> 'hours_before_close')::numeric, 6) * 3600)
        and not exists (select 1 from public.vote_ballots b
                        where b.vote_id = v.id and b.voter_user_id = e)
      order by v.end_at, v.id, e;
  when 'low_vote_turnout' then
    return query
      -- Materialised: each vote's counts are taken once, not once per officer.
      with t as materialized (
        select v.id, v.title,
               (select count(*) from kelmar.vote_electorate(v.id)) as eligible,
               (select count(distinct b.voter_user_id) from public.vote_ballots b
                where b.vote_id = v.id) as voted
        from public.votes v where v.association_id = a and v.status = 'active'
      )
      select 'low_vote_turnout', t.id::text, 'low', o,
             'Low turnout: ' || t.title,
             'Turnout of ' || t.title || ' is ' || round(t.voted * 100.0 / t.eligible) || '%.',
             '/voting/' || t.id, 'vote_details', null::text
      from t cross join kelmar.automation_role_users(a, array['assoc_admin', 'secretary']) o
      where t.eligible > 0
        and t.voted * 100.0 / t.eligible
            < coalesce((c ->> 'minimum_turnout_percent')::numeric, 35);
  when 'inactive_member_watch' then
    return query
      with unseen as (
        select count(*) as n from public.users u
        where u.association_id = a and u.is_active
          and coalesce(u.last_seen, u.created_at)
              <= p_now - make_interval(days => coalesce((c ->> 'inactive_days')::numeric, 30)::int)
      )
      select 'inactive_member_watch', a::text, v_today::text, o,
             'Inactive member watchlist',
             s.n || ' members have not been seen for '
               || coalesce(c ->> 'inactive_days', '30') || ' days.',
             '/members', 'view', null::text
      from unseen s cross join kelmar.automation_role_users(a, array['assoc_admin']) o
      where s.n > 0;
  when 'weekly_digest' then
    return query
      with week as (
        select (select count(*) from public.users u where u.association_id = a
                  and u.created_at > p_now - interval '7 days') as joined,
               (select count(*) from public.member_payments p where p.association_id = a
                  and p.approved_at > p_now - interval '7 days') as paid,
               (select count(*) from public.meetings m where m.association_id = a
                  and m.created_at > p_now - interval '7 days') as meetings
      )
      select 'weekly_digest', a::text, to_char(v_today, 'IYYY-IW'), o,
             'Weekly leadership digest',
             'This week: ' || w.joined || ' new members, ' || w.paid || ' approved payments, '
               || w.meetings || ' new meetings.',
             '/members', 'view', null::text
      from week w cross join
           kelmar.automation_role_users(a, array['assoc_admin', 'treasurer', 'secretary']) o
      where extract(isodow from v_today) = coalesce((c ->> 'day_of_week')::numeric, 1);
  else
    return;
  end case;
end
$$;

-- The meetings dashboard (as before): each of its ordered lists ends with the row's id, as every
-- ordered REST read of the client does, so meetings that start together are cut at the limit
-- and listed the same way each time.
create or replace function public.meetings_dashboard(p_limit integer default 80) returns json
language plpgsql security invoker set search_path = '' as $$
declare
  v_association uuid := kelmar.my_association_id();
  v_limit integer := least(greatest(coalesce(p_limit, 80), 1), 200);
  v_meetings json;
  v_ids uuid[];
begin
  if v_association is null then
    return json_build_object('meetings', '[]'::json, 'participants', '[]'::json,
                              'rsvp', '[]'::json, 'attendance', '[]'::json,
                              'agenda', '[]'::json, 'minutes', '[]'::json,
                              'activity', '[]'::json, 'documents', '[]'::json);
  end if;
  perform public.advance_meeting_statuses();
  select coalesce(json_agg(m), '[]'::json), coalesce(array_agg(m.id), '{}')
    into v_meetings, v_ids
    from (select * from public.meetings t
           where t.association_id = v_association
           order by t.start_at, t.id limit v_limit) m;
  return json_build_object(
    'meetings', v_meetings,
    'participants', (select coalesce(json_agg(p), '[]'::json)
                       from (select t.id, t.meeting_id, t.user_id, t.display_name, t.email, t.role
                               from public.meeting_participants t
                              where t.meeting_id = any (v_ids)) p),
    'rsvp', (select coalesce(json_agg(r), '[]'::json)
               from (select t.participant_id, t.status from public.meeting_rsvp t
                      where t.meeting_id = any (v_ids)) r),
    'attendance', (select coalesce(json_agg(a), '[]'::json)
                     from (select t.participant_id, t.status, t.arrived_at
                             from public.meeting_attendance t
                            where t.meeting_id = any (v_ids)) a),
    'agenda', (select coalesce(json_agg(g), '[]'::json)
                 from (select * from public.meeting_agenda_items t
                        where t.meeting_id = any (v_ids) order by t.position, t.id) g),
    'minutes', (select coalesce(json_agg(n), '[]'::json)
                  from (select * from public.meeting_minutes t
                         where t.meeting_id = any (v_ids)) n),
    'activity', (select coalesce(json_agg(l), '[]'::json)
                   from (select t.entity_id, t.action, t.description, t.user_name, t.created_at
                           from public.activity_logs t
                          where t.association_id = v_association and t.entity_type = 'meeting'
                            and t.entity_id = any (v_ids::text[])
                          order by t.created_at desc, t.id
                          limit 20 * greatest(cardinality(v_ids), 1)) l),
    'documents', (select coalesce(json_agg(d), '[]'::json)
                    from (select * from public.documents t
                           where t.association_id = v_association and t.is_active
                             and t.document_type in ('meeting_minutes', 'other')
                           order by t.created_at desc, t.id) d));
end
$$;
